/*
 * Turns a mail Date header into a TDateTime in the machine's local time, or 0 when it cannot be
 * read. The text is first split into tokens, then read left to right: day and month, year, an
 * optional time, and an optional zone. The instant is computed in UTC seconds from the calendar
 * and offset, and localtime_r gives the local parts.
 */
#include "mime/MailDate.h"

#include <cctype>
#include <ctime>
#include <string>
#include <vector>

namespace qb::mime {
namespace {

// Token stream of a date: words, numbers and the signs of zones.
struct Token {
    std::string text;
    bool number = false;
    char sign = 0;  // '+' or '-' in front of a number
};

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Nested parentheses are skipped as one comment; an unclosed one swallows the rest of the
        // text.
        if (c == '(') {  // comment, as in "+0300 (MSK)"
            int depth = 0;
            for (; i < s.size(); ++i) {
                if (s[i] == '(') ++depth;
                if (s[i] == ')' && --depth == 0) break;
            }
            ++i;
            continue;
        }
        // A sign counts only directly before a digit, so a lone "-" is dropped like other
        // punctuation, while ":" becomes its own token.
        if (std::isdigit(c) ||
            ((c == '+' || c == '-') && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            Token t;
            t.number = true;
            if (!std::isdigit(c)) t.sign = static_cast<char>(c), ++i;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) t.text.push_back(s[i++]);
            out.push_back(t);
            continue;
        }
        if (std::isalpha(c)) {
            Token t;
            while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i])))
                t.text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++]))));
            out.push_back(t);
            continue;
        }
        if (c == ':') {
            out.push_back(Token{":", false, 0});
        }
        ++i;
    }
    return out;
}

int monthOf(const std::string& word) {
    static const char* names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // Only the first three letters count, so "JANUARY" gives 1. Weekday words such as "TUE" give
    // 0.
    if (word.size() < 3) return 0;
    for (int m = 0; m < 12; ++m)
        if (word.compare(0, 3, names[m]) == 0) return m + 1;
    return 0;
}

// Offset in minutes east of UTC of a zone name, or false when the word is not a zone.
bool zoneOf(const std::string& word, int& minutes) {
    struct Zone {
        const char* name;
        int offset;
    };
    static const Zone zones[] = {{"UT", 0},        {"UTC", 0},       {"GMT", 0},       {"Z", 0},
                                 {"EST", -5 * 60}, {"EDT", -4 * 60}, {"CST", -6 * 60}, {"CDT", -5 * 60},
                                 {"MST", -7 * 60}, {"MDT", -6 * 60}, {"PST", -8 * 60}, {"PDT", -7 * 60},
                                 {"MSK", 3 * 60}};
    for (const auto& z : zones)
        if (word == z.name) {
            minutes = z.offset;
            return true;
        }
    return false;
}

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Counts from March, so leap days fall at the year's end. For 1970-01-01: y becomes 1969, era
    // 4, yoe 369, doy 306, doe 135080, and 4*146097+135080-719468 is 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

TDateTime ParseMailDate(std::string_view text) {
    std::vector<Token> t = tokenize(text);
    int day = 0, month = 0, year = -1, hour = 0, minute = 0, second = 0, zone = 0;
    size_t i = 0;
    // [day-of-week ","] day month year  (also "month day year" from some mailers)
    for (; i < t.size() && month == 0; ++i) {
        // At most two unsigned digits make a day, so "Tue, 1 Jul 2003" gives day 1 and then month
        // 7.
        if (t[i].number && !t[i].sign && day == 0 && t[i].text.size() <= 2) {
            day = std::stoi(t[i].text);
        } else if (!t[i].number) {
            month = monthOf(t[i].text);
        }
    }
    if (month == 0) return 0;
    for (; i < t.size(); ++i) {
        if (!t[i].number || t[i].sign) continue;
        // For "Jul 1 2003" the day comes after the month. The first other unsigned number is the
        // year; more than four digits rejects the date.
        if (day == 0 && t[i].text.size() <= 2) {
            day = std::stoi(t[i].text);
            continue;
        }
        if (t[i].text.size() > 4) return 0;
        year = std::stoi(t[i].text);
        ++i;
        break;
    }
    if (year < 0 || day < 1) return 0;
    // The year's own token is t[i-1]: "03" gives 2003, "99" gives 1999, and "103" gives 2003.
    if (year < 50 && t[i - 1].text.size() <= 2)
        year += 2000;  // RFC 5322 4.3
    else if (year < 1000)
        year += 1900;
    // time: hh ":" mm [":" ss]
    if (i + 2 < t.size() + 0 && t[i].number && !t[i].sign && t[i + 1].text == ":" && t[i + 2].number) {
        // At most four digits reach stoi, keeping it within int.
        hour = std::stoi(t[i].text.substr(0, 4));
        minute = std::stoi(t[i + 2].text.substr(0, 4));
        i += 3;
        if (i + 1 < t.size() && t[i].text == ":" && t[i + 1].number && !t[i + 1].sign) {
            second = std::stoi(t[i + 1].text.substr(0, 4));
            i += 2;
        }
    }
    if (i < t.size()) {
        // "+0300" gives 300, so 180 minutes. "-0530" gives 5*60+30, negated to -330. An unknown
        // zone word leaves the zone at 0.
        if (t[i].number && t[i].sign && t[i].text.size() == 4) {
            int hhmm = std::stoi(t[i].text);
            zone = (hhmm / 100) * 60 + hhmm % 100;
            if (t[i].sign == '-') zone = -zone;
        } else if (!t[i].number) {
            zoneOf(t[i].text, zone);
        }
    }
    if (!IsValidDate(year, month, day) || hour > 23 || minute > 59 || second > 60) return 0;
    if (second == 60) second = 59;  // a leap second
    long long utc = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400LL +
                    hour * 3600LL + minute * 60LL + second - zone * 60LL;
    std::time_t tt = static_cast<std::time_t>(utc);
    std::tm local{};
    if (!localtime_r(&tt, &local)) return 0;
    DateTimeParts p{
        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
    // Dates whose local year falls outside 100..9999 are rejected too.
    if (!IsValidDate(p.year, p.month, p.day) || p.year < 100 || p.year > 9999) return 0;
    return EncodeDateTime(p);
}

}  // namespace qb::mime
