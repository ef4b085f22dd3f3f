#pragma once
// Structured header values such as Content-Type and Content-Disposition:
//   value *( ";" attribute "=" ( token / quoted-string ) )
// with RFC 2231 parameter continuations and charsets ("name*0*=utf-8''%D0%90...").

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qb::mime {

struct THeaderValue {
    std::string value;  // the part before the first ';', trimmed
    // Attribute names as written (RFC 2231 sections keep their "*n*" suffix), values
    // unquoted.
    std::vector<std::pair<std::string, std::string>> params;

    // The value of parameter `name` (letter case ignored), empty when absent. A plain
    // parameter wins over an RFC 2231 one; RFC 2231 values are joined, %-decoded and
    // converted to Windows-1251.
    std::string Param(std::string_view name) const;
    bool HasParam(std::string_view name) const;
};

THeaderValue ParseHeaderValue(std::string_view text);

}  // namespace qb::mime
