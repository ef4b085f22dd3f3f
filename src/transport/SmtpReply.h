#pragma once
// SMTP replies (RFC 5321 4.2): lines are collected until one whose fourth character is
// not "-"; the code is the number in the first three characters of the first line.

#include <string>
#include <string_view>
#include <vector>

namespace qb {

struct TSmtpReply {
    int code = 0;  // 0 when the first line does not start with three digits
    std::vector<std::string> lines;

    bool Positive() const { return code >= 200 && code <= 299; }
    // The last line, empty when there is none.
    std::string LastLine() const { return lines.empty() ? std::string() : lines.back(); }
    // Every line followed by CR LF, as the error texts quote a reply.
    std::string Text() const;
};

// Turns reply lines into replies; knows nothing of sockets.
class TSmtpReplyParser {
public:
    // Adds one line (without its line end). True when it completed the reply, which
    // Take() then hands over and the parser starts afresh.
    bool Feed(std::string_view line);
    TSmtpReply Take();

private:
    TSmtpReply reply_;
};

}  // namespace qb
