/*
 * Splits the text into lines at CR LF, a bare CR or a bare LF, adds a dot in front of each line
 * that begins with one, and ends the data with the dot line; an empty text gives just ".\r\n".
 */
#include "transport/SmtpDotStuffing.h"

namespace qb {

std::string DotStuffed(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 64 + 8);
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) end = text.size();
        if (text[i] == '.') out += '.';
        out.append(text, i, end - i);
        out += "\r\n";
        // A CR followed by LF is one line end, so the LF is stepped over; "a\r\n.b" gives
        // "a\r\n..b\r\n.\r\n", not an extra empty line.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        i = end + 1;
    }
    out += ".\r\n";
    return out;
}

}  // namespace qb
