#pragma once
// Text inside the program is single-byte Windows-1251 held in std::string. These
// functions convert at the edges: UTF-8 for source literals, widgets and file names.

#include <string>
#include <string_view>

namespace qb {

char32_t Cp1251ToCodePoint(unsigned char byte);
// The Windows-1251 byte of a code point, or -1 when the code page has none.
int CodePointToCp1251(char32_t cp);

std::string Cp1251ToUtf8(std::string_view text);
// Characters without a Windows-1251 byte become `replacement`. Malformed UTF-8
// sequences count as such characters.
std::string Utf8ToCp1251(std::string_view utf8, char replacement = '?');
std::u32string Utf8ToCodePoints(std::string_view utf8);
// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t cp);

// A UTF-8 source literal as Windows-1251 text: W("Прервано пользователем").
inline std::string W(std::string_view utf8) { return Utf8ToCp1251(utf8); }

}  // namespace qb
