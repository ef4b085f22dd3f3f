/*
 * Enciphers and deciphers the stored server settings and holds their INI text in memory.
 * EncryptText pads the text with zero bytes to whole 16-byte blocks, runs AES-CBC with no cipher
 * padding, and Base64-encodes the result; DecryptText reverses this and strips the zero bytes
 * together with other control characters. TMemIni keeps sections and entries in vectors in the
 * order first seen, finds names without regard to case by linear search, and renders them back in
 * that order. ReadServerIni joins the two: it deciphers, then loads.
 */
#include "transport/ServerIni.h"

#include <charconv>
#include <cstring>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "mime/TransferEncoders.h"
#include "mime/TransferEncoding.h"
#include "text/Case1251.h"
#include "text/Trim.h"

namespace qb {

namespace {

constexpr std::size_t kBlock = 16;

// Zero bytes up to the next multiple of n; an empty text becomes n zero bytes and a
// text already a multiple of n stays as it is.
std::string Pad(std::string_view s, std::size_t n) {
    std::string out(s);
    // With n = 16, a 5-byte text becomes 16 bytes, 16 stays 16, and 17 becomes 32.
    std::size_t target = s.empty() ? n : (s.size() + n - 1) / n * n;
    out.resize(target, '\0');
    return out;
}

// The key size follows the length of the key text itself: up to 16 characters AES-128,
// up to 24 AES-192, longer AES-256; the padded key supplies the bytes.
const EVP_CIPHER* CipherFor(std::size_t keyLength) {
    if (keyLength <= 16) return EVP_aes_128_cbc();
    if (keyLength <= 24) return EVP_aes_192_cbc();
    return EVP_aes_256_cbc();
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// AES-CBC without padding over whole blocks; data.size() is a multiple of 16.
std::string RunCipher(const std::string& data, const ServerIniCipher& cipher, bool encrypt) {
    // The key is padded to at least 32 bytes so that any of the three ciphers finds enough bytes.
    // CipherFor chooses by the unpadded length, so only the first 16, 24 or 32 bytes are used; a
    // 5-character key, for instance, runs AES-128 with 11 zero bytes after it.
    std::string key = Pad(cipher.key, 32);
    std::string iv = Pad(cipher.iv, kBlock);
    // The IV is cut or padded to exactly one block, because CBC reads 16 bytes of it.
    iv.resize(kBlock);
    // One spare block of output room is kept, since the cipher calls may write up to a block
    // beyond the input.
    std::string out(data.size() + kBlock, '\0');
    int len = 0, tail = 0;
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    bool ok = ctx &&
              EVP_CipherInit_ex(ctx.get(), CipherFor(cipher.key.size()), nullptr,
                                reinterpret_cast<const unsigned char*>(key.data()),
                                reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
              EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                               reinterpret_cast<const unsigned char*>(data.data()),
                               static_cast<int>(data.size())) == 1 &&
              EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &tail) == 1;
    // The padded key copy is wiped before returning, on success and on failure.
    OPENSSL_cleanse(key.data(), key.size());
    // Any OpenSSL failure yields an empty string, which later loads as an INI with no entries.
    if (!ok) return {};
    out.resize(static_cast<std::size_t>(len + tail));
    return out;
}

// The length check comes first, so names match only when they differ in case alone.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNoCase1251(a, b) == 0;
}

}  // namespace

std::string EncryptText(std::string_view plain, const ServerIniCipher& cipher) {
    // Padding to whole blocks is why DecryptText trims control characters: the zero bytes added
    // here come back at the end of the plain text.
    return mime::EncodeBase64(RunCipher(Pad(plain, kBlock), cipher, true));
}

std::string DecryptText(std::string_view stored, const ServerIniCipher& cipher) {
    std::string data = mime::DecodeBase64(stored);
    // A cut-off last block cannot be deciphered; what precedes it still can.
    data.resize(data.size() / kBlock * kBlock);
    // Input shorter than one block gives empty text, which loads as an INI with no entries, so
    // every read takes its default.
    if (data.empty()) return {};
    std::string plain = RunCipher(data, cipher, false);
    return std::string(TrimControls(plain));
}

void TMemIni::LoadText(std::string_view text) {
    Clear();
    Section* current = nullptr;
    while (!text.empty()) {
        // Lines split at LF, and the trimming also removes a CR before it, which is how CR LF text
        // loads.
        std::size_t nl = text.find('\n');
        std::string_view line = TrimControls(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.empty() || line.front() == ';') continue;
        // A repeated section header reopens the existing section, so its later entries join the
        // earlier ones. The loop keeps the last case-blind match.
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            std::string name(TrimControls(line.substr(1, line.size() - 2)));
            current = nullptr;
            for (auto& s : sections_)
                if (SameText(s.name, name)) current = &s;
            if (!current) current = &sections_.emplace_back(Section{name, {}});
            continue;
        }
        // Entries before any section header are dropped.
        if (!current) continue;
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // Duplicate keys are all stored. find returns the first, and WriteString overwrites the
        // first.
        current->entries.emplace_back(std::string(TrimControls(line.substr(0, eq))),
                                      std::string(TrimControls(line.substr(eq + 1))));
    }
}

std::string TMemIni::Render() const {
    std::string out;
    for (const auto& s : sections_) {
        out += "[" + s.name + "]\r\n";
        for (const auto& [k, v] : s.entries) out += k + "=" + v + "\r\n";
        out += "\r\n";
    }
    return out;
}

const std::string* TMemIni::find(std::string_view section, std::string_view key) const {
    for (const auto& s : sections_) {
        if (!SameText(s.name, section)) continue;
        // Every section with the name is searched, not only the first, and the first matching key
        // wins; the result is nullptr when none matches.
        for (const auto& [k, v] : s.entries)
            if (SameText(k, key)) return &v;
    }
    return nullptr;
}

bool TMemIni::HasKey(std::string_view section, std::string_view key) const { return find(section, key) != nullptr; }

std::string TMemIni::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    const std::string* v = find(section, key);
    return v ? *v : std::string(def);
}

long long TMemIni::ReadInteger(std::string_view section, std::string_view key, long long def) const {
    const std::string* v = find(section, key);
    if (!v || v->empty()) return def;
    const char* begin = v->data();
    const char* end = begin + v->size();
    // from_chars accepts a leading minus but not a plus, so the plus is skipped here. "+5" reads
    // 5, while "5x", "+-5" or a value beyond the long long range give the default.
    if (*begin == '+') ++begin;
    long long value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc{} && ptr == end ? value : def;
}

bool TMemIni::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // The largest long long marks "missing or not a number", so a stored value of exactly that
    // number also reads as the default.
    constexpr long long kUnread = 0x7fffffffffffffffLL;
    long long v = ReadInteger(section, key, kUnread);
    return v == kUnread ? def : v != 0;
}

void TMemIni::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Section* target = nullptr;
    for (auto& s : sections_)
        if (SameText(s.name, section)) target = &s;
    // Writes to the last section that matches by name, or adds one at the end; an existing section
    // keeps the case it was first given.
    if (!target) target = &sections_.emplace_back(Section{std::string(section), {}});
    for (auto& [k, v] : target->entries)
        if (SameText(k, key)) {
            v = value;
            return;
        }
    target->entries.emplace_back(std::string(key), std::string(value));
}

void TMemIni::WriteInteger(std::string_view section, std::string_view key, long long value) {
    WriteString(section, key, std::to_string(value));
}

void TMemIni::WriteBool(std::string_view section, std::string_view key, bool value) {
    // Booleans are stored as "1" and "0", which ReadBool reads back through ReadInteger.
    WriteString(section, key, value ? "1" : "0");
}

void ReadServerIni(std::string_view stored, TMemIni& ini, const ServerIniCipher& cipher) {
    ini.LoadText(DecryptText(stored, cipher));
}

}  // namespace qb
