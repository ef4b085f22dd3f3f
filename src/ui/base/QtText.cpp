/*
 * Both directions pass through UTF-8 via the code-page converters.
 */
#include "ui/base/QtText.h"

#include "text/Cp1251.h"

namespace qb::ui {

QString ToQ(std::string_view cp1251) { return QString::fromStdString(Cp1251ToUtf8(cp1251)); }

std::string FromQ(const QString& text) { return Utf8ToCp1251(text.toStdString()); }

}  // namespace qb::ui
