#pragma once
// Time intervals in a multi-line cron-like text, as used by date conditions of the
// sorting rules. Each line has six blank-separated fields: second, minute, hour, day of
// month, month, day of week (0 or 7 = Sunday). A line starting with "^" forbids its
// moments. Unlike classic cron, steps are written with "+" ("0-59+15", "*+15") and the
// day of month and the day of week must both match. No text is rejected: whatever a
// field holds is read as far as it goes (see ParseField in CronEx.cpp).
//
// All text is Windows-1251.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "text/DateTime.h"

namespace qb {

// One line: a 64-bit value set per field; bit v set means value v is allowed.
struct TCronLine {
    static constexpr int kFieldCount = 6;
    std::array<std::uint64_t, kFieldCount> fields{};
};

using TCronLines = std::vector<TCronLine>;

class TCronEx {
public:
    // Replaces both line lists by the lines of `text`.
    void SetText(const std::string& text);
    const std::string& Text() const { return text_; }

    // True when the moment lies in at least one enabled line (or there is none) and in
    // no disabled line. A new object matches every moment.
    bool Matches(TDateTime moment) const;

    // The Russian description of both lists, lines separated by LF.
    std::string Describe() const;

    const TCronLines& EnabledLines() const { return enabled_; }
    const TCronLines& DisabledLines() const { return disabled_; }

private:
    std::string text_;
    TCronLines enabled_;
    TCronLines disabled_;
};

}  // namespace qb
