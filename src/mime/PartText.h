#pragma once
// The text of MIME parts as the store, the viewer and the composer use it.

#include <string>
#include <string_view>

#include "mime/MimePart.h"

namespace qb::mime {

// The decoded content of one part. Text parts come out in Windows-1251; an HTML part
// stays HTML in its own charset when its head declares the content type
// (http-equiv=Content-Type), and becomes plain text otherwise. Parts of the other
// types come out as decoded bytes. Never throws for bad input.
std::string PartText(const TMimePart& part);

// The body shown for a message: the part's own text, or, for a part with children,
// the first child whose text (or, failing that, whose own body text) is not empty.
// Trimmed of white space and control characters; a lone ")" counts as empty.
std::string MessageBodyText(const TMimePart& part);

// True when html (any case) declares its content type in a meta element of its head,
// or within its first 2048 characters when the head says nothing.
bool DeclaresContentType(std::string_view html);

}  // namespace qb::mime
