#pragma once
// The MIME reader: an Internet message (RFC 5322, RFC 2045/2046) read into a tree of
// parts.
//
// Reading never fails: malformed headers and parts yield empty or partial values. The
// parse is one pass over the text with an explicit stack, so neither nesting depth
// nor hostile input can exhaust the call stack.
//
// Lifetime: a TMimeMessage keeps string_views into the text it was given (Parse) or
// owns (ParseCopy). The text must outlive the message; parts stay at fixed addresses
// for the life of the message. Each part keeps its raw header block and raw body next
// to the decoded facts, so that a writer can put a message together again.

#include <concepts>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mime/TransferEncoding.h"

namespace qb::mime {

enum class TPrimaryType { Text, Multipart, Message, Binary };

struct THeaderField {
    std::string name;   // as written
    std::string value;  // unfolded and trimmed, not decoded
};

// The fields of a header block given line by line (without line ends), up to the first
// empty line: the headers a parse of the same text would give its top part, read without
// the body and parts (a TOP reply is all header).
std::vector<THeaderField> ReadHeaderLines(const std::vector<std::string>& lines);

class TMimePart {
public:
    // The header block as received (without the empty line that ends it) and the body.
    // For a multipart part rawBody holds preamble, children and epilogue.
    std::string_view rawHeader;
    std::string_view rawBody;
    std::vector<THeaderField> headers;

    TPrimaryType primary = TPrimaryType::Text;
    std::string mediaType = "text";  // lower case
    std::string subType = "plain";   // lower case
    std::string charset;             // text parts: the charset parameter; empty = Windows-1251
    TTransferEncoding encoding = TTransferEncoding::Plain;
    std::string boundary;  // multipart parts
    std::string fileName;  // decoded, without any folder part; empty = unnamed

    std::vector<TMimePart*> children;

    // The last field of that name (letter case ignored), or nullptr.
    const THeaderField* Field(std::string_view name) const;
    // The part's own body as the text routines see it: empty for a multipart part that
    // has a boundary, rawBody otherwise.
    std::string_view Body() const;
};

class TMimeMessage {
public:
    // Reads text, which must outlive the message.
    static TMimeMessage Parse(std::string_view text);
    // A temporary string would be gone before the message is read: use ParseCopy.
    template <class T>
    requires std::same_as<T, std::string>
    static TMimeMessage Parse(T&& text) = delete;
    // Reads a copy of text kept by the message.
    static TMimeMessage ParseCopy(std::string text);

    TMimeMessage() = default;
    TMimeMessage(TMimeMessage&&) = default;
    TMimeMessage& operator=(TMimeMessage&&) = default;
    TMimeMessage(const TMimeMessage&) = delete;
    TMimeMessage& operator=(const TMimeMessage&) = delete;

    const TMimePart& Top() const { return *top_; }
    // Every part, depth first in pre-order: a part, then each child with its own
    // children before the next child.
    std::vector<const TMimePart*> PartsInOrder() const;
    size_t PartCount() const { return parts_.size(); }

private:
    friend class TMimeReader;
    std::deque<TMimePart> parts_;
    std::deque<std::string> texts_;  // owned text and decoded embedded messages
    TMimePart* top_ = nullptr;
};

}  // namespace qb::mime
