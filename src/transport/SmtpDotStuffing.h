#pragma once
// The message text as it travels after DATA (RFC 5321 4.5.2): every line ended by
// CR LF (a bare CR or LF ends a line too), a line that begins with "." gets one more,
// and the ".\r\n" that ends the data.

#include <string>
#include <string_view>

namespace qb {

std::string DotStuffed(std::string_view text);

}  // namespace qb
