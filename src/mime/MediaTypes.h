#pragma once
// The media type an attachment is sent with, from its file name's extension.

#include <string>
#include <string_view>

namespace qb::mime {

// "application/pdf" for "Отчёт.PDF"; application/octet-stream for an extension the
// table does not know or a name without one.
std::string MediaTypeForFileName(std::string_view fileName);

}  // namespace qb::mime
