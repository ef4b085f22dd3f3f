#pragma once
// Case mapping of Windows-1251 text as the Russian Windows locale does it: Latin and
// Cyrillic letters, Ё/ё and the other Cyrillic letters of the upper half included.

#include <string>
#include <string_view>

namespace qb {

unsigned char LowerCp1251(unsigned char c);
unsigned char UpperCp1251(unsigned char c);
std::string LowerCase1251(std::string_view text);
std::string UpperCase1251(std::string_view text);
// Like strcmp, but after mapping both sides to lower case.
int CompareNoCase1251(std::string_view a, std::string_view b);

}  // namespace qb
