#pragma once
// The Date header (RFC 5322 date-time, with the obsolete RFC 822 zones and two-digit
// years) as a local wall-clock TDateTime.

#include <string_view>

#include "text/DateTime.h"

namespace qb::mime {

// 0 (30.12.1899 00:00) when the text holds no readable date. A missing zone counts as
// UTC; a missing time as midnight.
TDateTime ParseMailDate(std::string_view text);

}  // namespace qb::mime
