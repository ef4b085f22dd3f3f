#pragma once
// The form in which a server's unique id is stored in MSGUIDL and looked up there.
//
// The listing and the storing go through this one function, so an id is found again on
// the next run exactly as it was stored: white space around it is dropped (a UIDL line
// with two blanks after the number), and an id longer than the column keeps a fixed
// prefix followed by a digest of the whole id. Servers send ids of any length (RFC 1939
// allows 70 characters, but hostile or broken servers send more); cut ids would collide
// and never be found again.

#include <cstddef>
#include <string>
#include <string_view>

namespace qb {

// The width of ZOLT$MESSAGES.MSGUIDL.
inline constexpr std::size_t kStoredUidWidth = 255;

std::string StoredUid(std::string_view serverUid);

}  // namespace qb
