#include "cron/CronEx.h"

#include <algorithm>
#include <cstdio>

#include "text/Case1251.h"
#include "text/Cp1251.h"
#include "text/Trim.h"

namespace qb {

namespace {

// A line is cut to this length before it is read; a field and a list item to kMaxToken.
constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kMaxToken = 63;
// No field can hold a value above this, whatever its own range.
constexpr int kMaxValue = 59;
constexpr std::uint64_t kAny = ~std::uint64_t{0};

enum Field { kSecond = 0, kMinute, kHour, kDayOfMonth, kMonth, kDayOfWeek };

struct FieldRange {
    int min;
    int max;
    const char* suffixUtf8;  // appended to a non-empty description; nullptr: none
};

constexpr std::array<FieldRange, TCronLine::kFieldCount> kRanges{{
    {0, 59, nullptr},
    {0, 59, " минут"},
    {0, 23, " часов"},
    {1, 31, " числа"},
    {1, 12, " мес"},
    {0, 6, nullptr},
}};

std::string Trim(const std::string& s) { return std::string(TrimControls(s)); }

// Takes the text before the first `separator` off `line` (and the separator with it);
// without a separator the whole line is the token.
std::string NextToken(std::string& line, char separator) {
    const auto pos = line.find(separator);
    std::string token;
    if (pos == std::string::npos) {
        token.swap(line);
    } else {
        token = line.substr(0, pos);
        line.erase(0, pos + 1);
    }
    return token;
}

// Decimal digits after optional leading blanks. `ok` is false when the text is empty
// or holds a character that is not a digit; the digits read before it still count.
// Saturates instead of overflowing: any value this large sets no bit anyway.
int ReadInt(const std::string& text, bool& ok) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    long long value = 0;
    ok = i < text.size();
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            ok = false;
            break;
        }
        value = std::min<long long>(value * 10 + (c - '0'), 1'000'000);
    }
    return static_cast<int>(value);
}

// item: from[-to][+step]
void ParseItem(std::string item, std::uint64_t& set) {
    std::string range = NextToken(item, '+');
    bool ok = false;
    int step = ReadInt(item, ok);
    std::string fromText = NextToken(range, '-');
    int to = ReadInt(range, ok);
    if (!ok && step != 0) to = kMaxValue;
    int from = ReadInt(fromText, ok);
    if (step == 0) step = 1;
    do {
        if (from > kMaxValue) break;
        set |= std::uint64_t{1} << from;
        from += step;
    } while (to >= from);
}

void ParseField(std::string& line, int index, std::uint64_t& set) {
    std::string token = NextToken(line, ' ').substr(0, kMaxToken);
    if (token.rfind("*+", 0) == 0) {
        const FieldRange& r = kRanges[index];
        token = std::to_string(r.min) + "-" + std::to_string(r.max) + "+" + token.substr(2);
    }
    if (token.find('*') != std::string::npos) return;  // "any", set stays full
    set = 0;
    while (!token.empty()) ParseItem(NextToken(token, ',').substr(0, kMaxToken), set);
}

TCronLine ParseLine(std::string line) {
    TCronLine result;
    result.fields.fill(kAny);
    for (int i = 0; i < TCronLine::kFieldCount && !line.empty(); ++i) {
        ParseField(line, i, result.fields[i]);
        if (i == kDayOfWeek) {
            constexpr std::uint64_t kSeven = std::uint64_t{1} << 7;
            if (result.fields[i] & kSeven) result.fields[i] = (result.fields[i] & ~kSeven) | 1;
        }
    }
    return result;
}

bool Allowed(std::uint64_t set, int value) { return value >= 0 && value < 64 && (set >> value) & 1; }

bool MatchLine(const TCronLine& line, const std::array<int, TCronLine::kFieldCount>& moment) {
    for (int i = 0; i < TCronLine::kFieldCount; ++i)
        if (!Allowed(line.fields[i], moment[i])) return false;
    return true;
}

std::string ValueName(int index, int value) {
    static const char* const kDays[] = {"Вск", "Пнд", "Втр", "Срд", "Чтв", "Птн", "Сбт"};
    if (index == kDayOfWeek && value >= 0 && value <= 6) return W(kDays[value]);
    return std::to_string(value);
}

std::string DescribeField(int index, std::uint64_t set) {
    const FieldRange& r = kRanges[index];
    std::string text;
    bool previousSingle = false;
    int runStart = -1;
    auto appendSingle = [&](int value) {
        const bool bare = previousSingle || index == kDayOfMonth;
        text += bare ? "," : W(", в ");
        text += ValueName(index, value);
        previousSingle = true;
    };
    auto appendRange = [&](int first, int last) {
        text += W(", с ") + ValueName(index, first) + W(" по ") + ValueName(index, last);
        previousSingle = false;
    };
    for (int v = r.min; v <= r.max; ++v) {
        const bool allowed = Allowed(set, v);
        if (allowed && runStart < 0) {
            runStart = v;
        } else if (!allowed && runStart >= 0) {
            if (runStart == v - 1) appendSingle(runStart);
            else appendRange(runStart, v - 1);
            runStart = -1;
        }
    }
    if (runStart >= 0 && runStart != r.min) {
        if (runStart == r.max) appendSingle(runStart);
        else appendRange(runStart, r.max);
    }
    if (!text.empty()) text.erase(0, 1);
    text = Trim(text);
    if (!text.empty() && r.suffixUtf8) text += W(r.suffixUtf8);
    return text;
}

std::string DescribeLine(const TCronLine& line) {
    std::string text;
    for (int i = kMinute; i <= kDayOfWeek; ++i) {
        std::string field = DescribeField(i, line.fields[i]);
        if (field.empty()) continue;
        if (!text.empty()) text += ", ";
        text += field;
    }
    if (text.empty()) text = W("всегда");
    text[0] = static_cast<char>(UpperCp1251(static_cast<unsigned char>(text[0])));
    return text;
}

std::string DescribeLines(const TCronLines& lines, const std::string& header) {
    if (lines.empty()) return {};
    std::string text = header;
    for (const TCronLine& line : lines) text += "\n" + DescribeLine(line);
    return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(current));
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current += c;
        }
    }
    // A final line break ends the last line rather than starting an empty one, and an
    // empty text has no lines at all.
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

}  // namespace

void TCronEx::SetText(const std::string& text) {
    text_ = text;
    enabled_.clear();
    disabled_.clear();
    for (const std::string& raw : SplitLines(text)) {
        std::string line = Trim(raw);
        const bool disabled = !line.empty() && line[0] == '^';
        if (disabled) line.erase(0, 1);
        line.resize(std::min(line.size(), kMaxLine));
        (disabled ? disabled_ : enabled_).push_back(ParseLine(std::move(line)));
    }
}

bool TCronEx::Matches(TDateTime moment) const {
    const DateTimeParts p = DecodeDateTime(moment);
    // The weekday of the decoded date, so that a moment rounded up to the next midnight
    // gets the next day's weekday too.
    const TDateTime date = EncodeDateTime({p.year, p.month, p.day});
    const std::array<int, TCronLine::kFieldCount> fields{
        p.second, p.minute, p.hour, p.day, p.month, DayOfWeek(date) - 1};
    auto matchesAny = [&](const TCronLines& lines) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const TCronLine& l) { return MatchLine(l, fields); });
    };
    const bool enabled = enabled_.empty() || matchesAny(enabled_);
    return enabled && !matchesAny(disabled_);
}

std::string TCronEx::Describe() const {
    const std::string enabled = DescribeLines(enabled_, W("Разрешено:"));
    const std::string disabled = DescribeLines(disabled_, W("Запрещено:"));
    if (!enabled.empty() && !disabled.empty()) return enabled + "\n\n" + disabled;
    return enabled + disabled;
}

}  // namespace qb
