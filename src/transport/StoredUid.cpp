/*
 * Trims a server id and returns it unchanged when it fits the column; a longer id becomes its
 * leading characters, "~" and the SHA-256 hex digest of the whole trimmed id.
 */
#include "transport/StoredUid.h"

#include <openssl/evp.h>

#include "text/Hex.h"
#include "text/Trim.h"

namespace qb {

namespace {

// "~" and 64 hexadecimal digits of SHA-256 after the prefix fill the column exactly.
constexpr std::size_t kDigestText = 1 + 64;
// 255 - 65 = 190 characters of the id are kept, so a shortened id is exactly 255 long.
constexpr std::size_t kPrefix = kStoredUidWidth - kDigestText;

std::string sha256Hex(std::string_view data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    return LowerHex({reinterpret_cast<const char*>(md), len});
}

}  // namespace

std::string StoredUid(std::string_view serverUid) {
    std::string_view uid = TrimSpace(serverUid);
    if (uid.size() <= kStoredUidWidth) return std::string(uid);
    // The digest covers the whole id, so two long ids that share the same prefix are still stored
    // differently.
    return std::string(uid.substr(0, kPrefix)) + "~" + sha256Hex(uid);
}

}  // namespace qb
