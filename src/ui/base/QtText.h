#pragma once
// The edge between the program's Windows-1251 text and Qt's QString.

#include <QString>

#include <string>
#include <string_view>

namespace qb::ui {

// Windows-1251 bytes to a QString.
QString ToQ(std::string_view cp1251);
// A QString to Windows-1251 bytes; characters the code page lacks become '?'.
std::string FromQ(const QString& text);
// A UTF-8 source literal straight to a QString, for captions written in the code.
inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace qb::ui
