#pragma once
// SERVERINI, a mailbox's server settings: a small INI text with one section "Main",
// enciphered with AES-CBC and stored as Base64 text in ZOLT$BOXES.
//
// None of these routines fails: a value that was not written by EncryptText with the
// same key decrypts to unreadable bytes, and every key then takes its default.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qb {

// The cipher key and initialisation vector. The defaults are the values every stored
// mailbox was written with; an installation may choose others through its settings.
struct ServerIniCipher {
    std::string key = "QzWv8";
    std::string iv = "bQ7mHx2LpW9cNd4R";
};

std::string EncryptText(std::string_view plain, const ServerIniCipher& cipher = {});
// The plain text with every leading and trailing byte 0..32 removed.
std::string DecryptText(std::string_view stored, const ServerIniCipher& cipher = {});

// An INI text held in memory. It is not shell/IniFile on purpose: that one edits a
// file in place by the private-profile rules (each write goes to the disk, foreign
// lines are kept, "$hex" integers are read), while this one reads a whole decrypted
// text and renders a whole new one in the stored format below (decimal integers, the
// entries in the order written, CR LF), never touching a file. Sharing one class would
// mix the two formats' rules.
//
// Reading: lines trimmed, ";" comments and blank lines
// skipped, "[name]" opens a section, "name=value" inside a section is an entry;
// section and key names compare without regard to case. Rendering writes "[section]",
// the entries in the order written, and one empty line, each line ended by CR LF.
class TMemIni {
public:
    void Clear() { sections_.clear(); }
    void LoadText(std::string_view text);  // clears first; lines split at CR LF or LF
    std::string Render() const;

    bool HasKey(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // A decimal integer (optional sign); anything else gives the default.
    long long ReadInteger(std::string_view section, std::string_view key, long long def) const;
    // Read as an integer: 0 false, any other integer true.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, long long value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const std::string* find(std::string_view section, std::string_view key) const;
    std::vector<Section> sections_;
};

// Deciphers the stored text and loads it into `ini` (cleared first).
void ReadServerIni(std::string_view stored, TMemIni& ini, const ServerIniCipher& cipher = {});

// The section and keys of SERVERINI.
namespace serverini {
inline constexpr std::string_view kSection = "Main";
// Lets the receiving and sending connections accept a certificate that does not
// verify (self-made or expired). Off when missing; readers that do not know it ignore it.
inline constexpr std::string_view kAllowUntrustedCert = "AllowUntrustedCert";
}  // namespace serverini

}  // namespace qb
