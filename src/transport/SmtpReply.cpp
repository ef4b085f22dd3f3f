/*
 * Feed takes the code from the first line only, keeps every line and reports whether the reply is
 * complete; Take moves the finished reply out and resets the parser for the next one.
 */
#include "transport/SmtpReply.h"

#include <utility>

namespace qb {

std::string TSmtpReply::Text() const {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

bool TSmtpReplyParser::Feed(std::string_view line) {
    if (reply_.lines.empty()) {
        bool digits = line.size() >= 3;
        for (size_t i = 0; digits && i < 3; ++i) digits = line[i] >= '0' && line[i] <= '9';
        // Example: "250-PIPELINING" gives 250; a first line such as "OK" gives code 0.
        reply_.code = digits ? (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0') : 0;
    }
    reply_.lines.emplace_back(line);
    // A line shorter than four characters also ends the reply, e.g. a bare "250".
    return line.size() < 4 || line[3] != '-';
}

TSmtpReply TSmtpReplyParser::Take() {
    TSmtpReply reply = std::move(reply_);
    reply_ = TSmtpReply();
    return reply;
}

}  // namespace qb
