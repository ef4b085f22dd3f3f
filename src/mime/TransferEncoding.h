#pragma once
// Content-Transfer-Encoding decoders (RFC 2045, uuencode, xxencode) and the line form
// in which a part's body is handed to them.
//
// Every decoder is lenient: mail from the wild breaks the rules, so characters outside
// an alphabet are skipped and malformed escapes kept as written; none of them throws.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qb::mime {

enum class TTransferEncoding { Plain, QuotedPrintable, Base64, Uu, Xx };

// The encoding named by the start of a Content-Transfer-Encoding value, letter case
// ignored: "QUOTED-PRINTABLE", "BASE64", "X-UU", "X-XX"; anything else is 7bit/8bit.
TTransferEncoding TransferEncodingOf(std::string_view headerValue);

// The body's lines, each followed by CR LF (a bare LF ends a line too).
std::string BodyLines(std::string_view body);

std::string DecodeBase64(std::string_view text);
// Soft line breaks are removed; hard ones come out as CR LF.
std::string DecodeQuotedPrintable(std::string_view text);
// Decodes every line as uuencode (xx = false) or xxencode (xx = true) and concatenates
// the results; "begin" and "end" lines are skipped.
std::string DecodeUuLines(std::string_view text, bool xx);

// A body undone from its transfer encoding, as PartText needs it.
std::string DecodeBody(std::string_view body, TTransferEncoding encoding);

// DecodeBody for a body too large to hold decoded at once: the body is decoded in
// pieces of about pieceBytes, each handed to sink; the pieces, joined, are exactly
// DecodeBody's result. Base64 carries its bits across pieces; the line-based
// encodings are cut at line ends.
void DecodeBodyInPieces(std::string_view body, TTransferEncoding encoding, std::size_t pieceBytes,
                        const std::function<void(std::string_view decoded)>& sink);

}  // namespace qb::mime
