#pragma once
// Content transfer encodings for writing (RFC 2045): lines of at most 76 characters,
// each ended by CR LF.

#include <string>
#include <string_view>

namespace qb::mime {

// Base64 in one run, without line breaks (for AUTH exchanges and encoded words).
std::string EncodeBase64(std::string_view data);
// Base64 in lines of 76 characters, each followed by CR LF; empty data gives "".
std::string EncodeBase64Lines(std::string_view data);

// Quoted-printable of text whose line breaks are CR LF (they stay hard line breaks).
// Blanks before a line end are encoded, long lines get soft breaks ("=" CR LF), and
// every output line ends with CR LF when the input line did.
std::string EncodeQuotedPrintable(std::string_view text);

}  // namespace qb::mime
