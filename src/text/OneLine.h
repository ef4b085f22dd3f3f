#pragma once
// Lines of auto.log and of the status journal are written one per call; whatever text
// they carry (a message's subject, a server's reply, a store error) must not start a
// line of its own, or a sender could forge a log entry.

#include <string>
#include <string_view>

namespace qb {

// The text with every run of CR and LF turned into one blank and every other control
// byte but TAB (0..31, 127) into a blank, so that it can be neither split nor steer a
// terminal that shows it.
std::string FoldLineBreaks(std::string_view text);

}  // namespace qb
