/*
 * Converts between one interval line and the contents of the designer's editors, and between a
 * multi-line text and its enabled and disabled lines. LoadCronLine splits a line at blanks. It
 * hands the minutes, hours and days fields to LoadStepField as value and step text without
 * checking them, and the months and weekdays fields to LoadChecks, whose Error is caught and kept
 * as the warning. BuildCronLine rebuilds a line through CronFieldText and CheckedRangesText.
 * JoinCronText puts every enabled line before every disabled one, so a round trip through
 * SplitCronText keeps the order within each group but not how the two groups were interleaved.
 */
#include "cron/CronDesign.h"

#include <charconv>
#include <optional>

#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/Trim.h"

namespace qb {
namespace {

// Always returns at least one part: empty text gives one empty part, and two separators in a row
// give an empty part between them, so "a  b" splits into "a", "", "b".
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto pos = text.find(separator);
        parts.push_back(text.substr(0, pos));
        if (pos == std::string_view::npos) return parts;
        text.remove_prefix(pos + 1);
    }
}

// The step edit gets what follows the first "+", the value edit what precedes it.
void LoadStepField(std::string_view field, std::string& values, std::string& step) {
    const auto plus = field.find('+');
    // Without a '+' the step is left as it was, which is empty for freshly built fields.
    if (plus == std::string_view::npos) {
        values = std::string(field);
        return;
    }
    values = std::string(field.substr(0, plus));
    step = std::string(field.substr(plus + 1));
}

bool ReadNumber(std::string_view text, int& value) {
    text = TrimControls(text);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be a number; from_chars also accepts a leading '-', so "-3"
    // reads as -3 and is then rejected by the range check.
    return ec == std::errc() && end == text.data() + text.size();
}

// Checks the items a months or weekdays field names; throws at the first part that
// names none, leaving what was checked before it.
template <std::size_t N>
void LoadChecks(std::string_view field, std::array<bool, N>& checks, const char* whatUtf8) {
    checks.fill(false);
    // "*" leaves every item unchecked, which CheckedRangesText turns back into "*".
    if (field == "*") return;
    auto fail = [&](std::string_view part) {
        throw Error(W("Неверное значение ") + W(whatUtf8) + ": \"" + std::string(part) + "\"");
    };
    for (std::string_view part : Split(TrimControls(field), ',')) {
        int from = 0, to = 0;
        const auto dash = part.find('-');
        // A step cannot be shown as check marks, so any '+' fails the part.
        if (part.find('+') != std::string_view::npos) fail(part);
        if (dash == std::string_view::npos) {
            if (!ReadNumber(part, from)) fail(part);
            to = from;
        } else if (!ReadNumber(part.substr(0, dash), from) || !ReadNumber(part.substr(dash + 1), to)) {
            fail(part);
        }
        // A reversed range such as "5-3" is skipped without a warning.
        if (to < from) continue;
        // For weekdays, "0" or "0-6" fails here because items count from 1.
        if (from < 1 || to > static_cast<int>(N)) fail(part);
        for (int n = from; n <= to; ++n) checks[n - 1] = true;
    }
}

}  // namespace

std::string CronFieldText(std::string_view values, std::string_view step) {
    values = TrimControls(values);
    step = TrimControls(step);
    std::string token = (values.empty() || values == "0") ? "*" : std::string(values);
    if (!step.empty() && step != "1") token += "+" + std::string(step);
    return token;
}

std::string CheckedRangesText(std::span<const bool> checked) {
    std::string text;
    // For {1,1,1,0,0,1}: the run from i = 0 to j = 2 gives "1-3", items 3 and 4 are skipped, and i
    // = 5 adds ",6".
    for (std::size_t i = 0; i < checked.size();) {
        if (!checked[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < checked.size() && checked[j + 1]) ++j;
        if (!text.empty()) text += ',';
        text += std::to_string(i + 1);
        if (j > i) text += "-" + std::to_string(j + 1);
        i = j + 1;
    }
    return text.empty() ? "*" : text;
}

std::string BuildCronLine(const TCronLineFields& f) {
    return "* " + CronFieldText(f.Minutes, f.MinuteStep) + " " + CronFieldText(f.Hours, f.HourStep) + " " +
           CronFieldText(f.Days, f.DayStep) + " " + CheckedRangesText(f.Months) + " " +
           CheckedRangesText(f.Weekdays);
}

TLoadedCronLine LoadCronLine(std::string_view line) {
    TLoadedCronLine loaded;
    TCronLineFields& f = loaded.Fields;
    const std::vector<std::string_view> fields = Split(TrimControls(line), ' ');
    auto field = [&](std::size_t i) { return i < fields.size() ? std::optional(fields[i]) : std::nullopt; };
    // Values and steps are copied unchecked; only the month and weekday parsing below can produce
    // a warning.
    if (auto v = field(1)) LoadStepField(*v, f.Minutes, f.MinuteStep);
    if (auto v = field(2)) LoadStepField(*v, f.Hours, f.HourStep);
    if (auto v = field(3)) LoadStepField(*v, f.Days, f.DayStep);
    try {
        if (auto v = field(4)) LoadChecks(*v, f.Months, "месяца");
        if (auto v = field(5)) LoadChecks(*v, f.Weekdays, "дня недели");
    } catch (const Error& e) {
        loaded.Warning = e.what();
    }
    return loaded;
}

TCronTextLines SplitCronText(std::string_view text) {
    TCronTextLines lines;
    text = TrimControls(text);
    if (text.empty()) return lines;
    std::size_t start = 0;
    // The loop uses <= so that the text after the last line break is still read; the text was
    // trimmed, so that final line is not empty.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = TrimControls(text.substr(start, end - start));
        if (!line.empty()) {
            if (line.front() == '^')
                lines.Disabled.emplace_back(line.substr(1));
            else
                lines.Enabled.emplace_back(line);
        }
        // A CR LF pair is one break, while a lone CR or LF also ends a line.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return lines;
}

std::string JoinCronText(const TCronTextLines& lines) {
    std::string text;
    for (const std::string& line : lines.Enabled) text += line + "\r\n";
    for (const std::string& line : lines.Disabled) text += "^" + line + "\r\n";
    // Drops the CR LF after the last line, so nothing follows it.
    if (!text.empty()) text.resize(text.size() - 2);
    return text;
}

}  // namespace qb
