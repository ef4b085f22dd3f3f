/*
 * Reads dates and times typed as text, and writes TDateTime values through format strings in the
 * Russian form. A Scanner walks the text for scanDate and scanTime, which accept day.month[.year]
 * and h:mm[:ss[.zzz]] with an optional am/pm. The Read functions allow only blanks after the value
 * and throw a ScriptFault otherwise. DateFormatter splits a format into runs of one letter, maps
 * each run to a field, and expands the standard formats c, t and ddddd only one level deep.
 */
#include "script/ScriptDateText.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "script/ScriptConvert.h"
#include "script/ScriptFault.h"
#include "text/Case1251.h"
#include "text/Cp1251.h"

namespace qb::script {
namespace {

// How far back a two-digit year may lie: "24" read in 2026 is 2024, "80" is 1980.
constexpr int kTwoDigitYearWindow = 50;

constexpr std::string_view kShortDate = "dd/mm/yyyy";
constexpr std::string_view kLongTime = "h:nn:ss";
constexpr std::string_view kShortTime = "h:nn";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}
    // Every byte at or below the space counts as a blank, tabs and line breaks included.
    void SkipBlanks() {
        while (at_ < text_.size() && static_cast<unsigned char>(text_[at_]) <= ' ') ++at_;
    }
    bool AtEnd() const { return at_ >= text_.size(); }
    bool Char(char c) {
        if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
        return false;
    }
    // Up to maxDigits digits; false when there is none.
    bool Number(int& value, int& digits, int maxDigits = 4) {
        value = 0;
        digits = 0;
        // Reading stops at maxDigits without error and leaves any further digits unread. For
        // '123.05' the day reads 12, and the '.' test then meets '3' and fails.
        while (at_ < text_.size() && isDigit(text_[at_]) && digits < maxDigits)
            value = value * 10 + (text_[at_++] - '0'), ++digits;
        return digits > 0;
    }
    bool Word(std::string_view w) {
        // substr stops at the end of the text, so a word longer than what is left compares unequal
        // and consumes nothing.
        if (CompareNoCase1251(text_.substr(at_, w.size()), w) != 0) return false;
        at_ += w.size();
        return true;
    }
    std::size_t Position() const { return at_; }
    void Rewind(std::size_t to) { at_ = to; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

[[noreturn]] void notA(std::string_view text, const char* whatUtf8) {
    throw ScriptFault(QuotedForMessage(text) + W(" не является ") + W(whatUtf8));
}

bool scanDate(Scanner& s, TDateTime& out) {
    int day = 0, month = 0, year = 0, digits = 0, yearDigits = 0;
    s.SkipBlanks();
    // Only '.' separates the parts. Day and month take at most two digits each; the year takes up
    // to four.
    if (!s.Number(day, digits, 2) || !s.Char('.') || !s.Number(month, digits, 2)) return false;
    if (s.Char('.')) {
        if (!s.Number(year, yearDigits)) return false;
    }
    // With no year, the current year is used. One or two digits go into the window, while three or
    // four are taken as written.
    if (yearDigits == 0) {
        year = NowLocalParts().year;
    } else if (yearDigits <= 2) {
        int pivot = NowLocalParts().year - kTwoDigitYearWindow;
        // With a pivot of 1976, '24' first becomes 1924, which lies before the pivot and so moves
        // on to 2024; '80' stays 1980.
        year += pivot / 100 * 100;
        if (year < pivot) year += 100;
    }
    // Impossible days such as 31.02 are refused here, before anything is encoded.
    if (!IsValidDate(year, month, day)) return false;
    out = EncodeDateTime({year, month, day, 0, 0, 0, 0});
    return true;
}

bool scanTime(Scanner& s, TDateTime& out) {
    int hour = 0, minute = 0, second = 0, ms = 0, digits = 0;
    s.SkipBlanks();
    if (!s.Number(hour, digits, 2) || !s.Char(':') || !s.Number(minute, digits, 2)) return false;
    if (s.Char(':')) {
        if (!s.Number(second, digits, 2)) return false;
        // Milliseconds follow '.' or ',' and are scaled by the number of digits read: '5' is 500,
        // '05' is 50, '123' is 123.
        if (s.Char('.') || s.Char(',')) {
            if (!s.Number(ms, digits, 3)) return false;
            for (; digits < 3; ++digits) ms *= 10;
        }
    }
    s.SkipBlanks();
    // 12 am becomes hour 0, 12 pm stays 12, and other pm hours gain 12. A suffix on hour 0 or on
    // an hour above 12 fails.
    if (s.Word("am")) {
        if (hour == 0 || hour > 12) return false;
        if (hour == 12) hour = 0;
    } else if (s.Word("pm")) {
        if (hour == 0 || hour > 12) return false;
        if (hour != 12) hour += 12;
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
    // The time is a fraction of a day: 12:00 gives 0.5 and 6:00 gives 0.25.
    out = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + ms) / 86400000.0;
    return true;
}

const std::vector<std::string>& names(int which) {
    static const std::vector<std::string> lists[] = {
        {W("янв"), W("фев"), W("мар"), W("апр"), W("май"), W("июн"), W("июл"), W("авг"), W("сен"), W("окт"),
         W("ноя"), W("дек")},
        {W("Январь"), W("Февраль"), W("Март"), W("Апрель"), W("Май"), W("Июнь"), W("Июль"), W("Август"),
         W("Сентябрь"), W("Октябрь"), W("Ноябрь"), W("Декабрь")},
        {W("января"), W("февраля"), W("марта"), W("апреля"), W("мая"), W("июня"), W("июля"), W("августа"),
         W("сентября"), W("октября"), W("ноября"), W("декабря")},
        {W("Вс"), W("Пн"), W("Вт"), W("Ср"), W("Чт"), W("Пт"), W("Сб")},
        {W("воскресенье"), W("понедельник"), W("вторник"), W("среда"), W("четверг"), W("пятница"), W("суббота")},
    };
    // which is one of the enum values below. The day lists start with Sunday, which matches the
    // DayOfWeek(value) - 1 index used in days.
    return lists[which];
}
enum { kShortMonth, kLongMonth, kGenitiveMonth, kShortDay, kLongDay };

std::string padded(int value, int width) {
    char buf[16];
    // Zero-pads to the width: padded(5, 3) is 005.
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

class DateFormatter {
public:
    DateFormatter(TDateTime value) : value_(value), p_(DecodeDateTime(value)) {}

    std::string Format(std::string_view format, int nesting = 0) {
        std::string out;
        // Twelve-hour mode is set once for the whole format, from a designator anywhere in it,
        // before any hour is written.
        twelveHour_ = hasAmPm(format);
        char last = 0;
        std::size_t i = 0;
        while (i < format.size()) {
            char c = format[i];
            char token = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            std::size_t run = 1;
            // A run groups repeats of one letter without regard to case, so 'dddd' is one token
            // with run 4. Any other character is a run of one.
            while (i + run < format.size() && (format[i + run] | 0x20) == (c | 0x20) && token >= 'A' && token <= 'Z')
                ++run;
            if (token >= 'A' && token <= 'Z') {
                // An 'm' right after an hour token means minutes, otherwise the month: minutes in
                // 'hh:mm', month in 'dd/mm'. Non-letters in between do not reset last.
                if (token == 'M' && last == 'H') token = 'N';
                last = token;
            }
            switch (token) {
            case 'D': out += days(run, nesting); break;
            case 'M': out += months(run); break;
            // One or two y give the two-digit year; three or more give four digits.
            case 'Y': out += run <= 2 ? padded(p_.year % 100, 2) : padded(p_.year, 4); break;
            case 'H': out += run >= 2 ? padded(hour(), 2) : std::to_string(hour()); break;
            case 'N': out += run >= 2 ? padded(p_.minute, 2) : std::to_string(p_.minute); break;
            case 'S': out += run >= 2 ? padded(p_.second, 2) : std::to_string(p_.second); break;
            case 'Z': out += run >= 3 ? padded(p_.millisecond, 3) : std::to_string(p_.millisecond); break;
            case 'T': out += nested(run >= 2 ? kLongTime : kShortTime, nesting); break;
            case 'C': {
                out += nested(kShortDate, nesting);
                // 'c' adds the long time only when the value has a fraction of a day, so a
                // midnight value prints the date alone.
                if (value_ != std::trunc(value_)) out += " " + nested(kLongTime, nesting);
                break;
            }
            case 'A': {
                std::size_t used = amPm(format.substr(i), out);
                if (used == 0) {
                    // An 'a' that starts no designator is copied in its own case.
                    out += c;
                    used = 1;
                }
                i += used;
                continue;
            }
            // The date separator '/' prints as '.', so the short date dd/mm/yyyy comes out as
            // dd.mm.yyyy.
            case '/': out += '.'; break;
            case '\'':
            case '"': {
                // Text between a quote and its match is copied without the quotes. An unclosed
                // quote takes the rest of the format.
                std::size_t end = format.find(c, i + 1);
                if (end == std::string_view::npos) end = format.size();
                out.append(format.substr(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
            // Any other letter or character is copied unchanged, a letter run as a whole.
            default: out.append(format.substr(i, run)); break;
            }
            i += run;
        }
        return out;
    }

private:
    static bool hasAmPm(std::string_view format) {
        std::string lower = LowerCase1251(format);
        return lower.find("am/pm") != std::string::npos || lower.find("a/p") != std::string::npos ||
               lower.find("ampm") != std::string::npos;
    }

    int hour() const {
        if (!twelveHour_) return p_.hour;
        int h = p_.hour % 12;
        // In twelve-hour mode hours 0 and 12 show as 12, and 13 shows as 1.
        return h == 0 ? 12 : h;
    }

    std::string nested(std::string_view format, int nesting) {
        if (nesting > 0) return {};  // the standard formats hold no "c", "t" or long "d"
        bool saved = twelveHour_;
        std::string s = Format(format, nesting + 1);
        // Format resets twelveHour_ from the nested format, which has no designator. Restoring it
        // keeps the outer format's hours in twelve-hour form.
        twelveHour_ = saved;
        return s;
    }

    std::string days(std::size_t run, int nesting) {
        // DayOfWeek counts from 1, while the name lists count from 0.
        int dow = DayOfWeek(value_) - 1;
        switch (run) {
        case 1: return std::to_string(p_.day);
        case 2: return padded(p_.day, 2);
        case 3: return names(kShortDay)[dow];
        case 4: return names(kLongDay)[dow];
        // Five d give the short date. Six or more give the long date: the day, the genitive month
        // name, the four-digit year and 'г.'.
        case 5: return nested(kShortDate, nesting);
        default:
            if (nesting > 0) return {};
            return std::to_string(p_.day) + " " + names(kGenitiveMonth)[p_.month - 1] + " " + padded(p_.year, 4) +
                   W(" г.");
        }
    }

    std::string months(std::size_t run) const {
        switch (run) {
        case 1: return std::to_string(p_.month);
        case 2: return padded(p_.month, 2);
        case 3: return names(kShortMonth)[p_.month - 1];
        // Four or more m give the full nominative month name.
        default: return names(kLongMonth)[p_.month - 1];
        }
    }

    // "am/pm" and "a/p" keep the case of their first letter; "ampm" is left empty as
    // the Russian locale has no such designators.
    std::size_t amPm(std::string_view rest, std::string& out) const {
        bool pm = p_.hour >= 12;
        // Only the next five bytes are lowered, which is enough for the longest designator.
        std::string lower = LowerCase1251(rest.substr(0, 5));
        if (lower.starts_with("am/pm")) {
            std::string s = pm ? "pm" : "am";
            if (rest[0] == 'A') s = pm ? "PM" : "AM";
            out += s;
            return 5;
        }
        if (lower.starts_with("a/p")) {
            out += rest[0] == 'A' ? (pm ? 'P' : 'A') : (pm ? 'p' : 'a');
            return 3;
        }
        // 'ampm' is consumed and writes nothing.
        if (lower.starts_with("ampm")) return 4;
        return 0;
    }

    TDateTime value_;
    DateTimeParts p_;
    bool twelveHour_ = false;
};

}  // namespace

TDateTime ReadDate(std::string_view text) {
    Scanner s(text);
    TDateTime date = 0;
    if (!scanDate(s, date)) notA(text, "датой");
    s.SkipBlanks();
    // Only blanks may follow the date, so '12.05x' fails.
    if (!s.AtEnd()) notA(text, "датой");
    return date;
}

TDateTime ReadTime(std::string_view text) {
    Scanner s(text);
    TDateTime time = 0;
    if (!scanTime(s, time)) notA(text, "временем");
    s.SkipBlanks();
    if (!s.AtEnd()) notA(text, "временем");
    return time;
}

TDateTime ReadDateTime(std::string_view text) {
    Scanner s(text);
    TDateTime date = 0, time = 0;
    if (scanDate(s, date)) {
        s.SkipBlanks();
        // A date may stand alone or be followed, after blanks, by a time; anything else after it
        // fails.
        if (!s.AtEnd() && !scanTime(s, time)) notA(text, "датой и временем");
    } else {
        // A failed date scan may already have consumed digits, as with '12' of '12:30', so the
        // time scan starts again from the beginning.
        s.Rewind(0);
        if (!scanTime(s, time)) notA(text, "датой и временем");
    }
    s.SkipBlanks();
    if (!s.AtEnd()) notA(text, "датой и временем");
    // Before the epoch the time still counts forward from midnight.
    return date < 0 ? date - time : date + time;
}

std::string FormatDateTimeText(std::string_view format, TDateTime value) {
    // An empty format means 'c': the short date, plus the time when there is one.
    if (format.empty()) format = "c";
    return DateFormatter(value).Format(format);
}

std::string DateToText(TDateTime value) { return FormatDateTimeText(kShortDate, value); }
std::string TimeToText(TDateTime value) { return FormatDateTimeText(kLongTime, value); }
std::string DateTimeToText(TDateTime value) { return FormatDateTimeText("c", value); }

}  // namespace qb::script
