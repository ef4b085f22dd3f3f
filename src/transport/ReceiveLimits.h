#pragma once
// Limits of a receive that an installation may change (section [Mail] of options.ini).

#include <cstddef>

namespace qb {

// The largest message a receive takes by default. Legitimate mail stays far below it
// (servers refuse to accept more than a few tens of megabytes); a hostile server could
// otherwise fill the memory and the store with one endless message.
inline constexpr std::size_t kDefaultMaxMessageBytes = std::size_t{256} << 20;

}  // namespace qb
