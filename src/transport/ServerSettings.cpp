#include "transport/ServerSettings.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>
#include <charconv>

namespace qb {

namespace {

// The one list of SERVERINI keys, in the properties dialog's order. `visit` is called
// with each key's name and the member that holds it (const or not, as `s` is).
template <class Settings, class Visit>
void ForEachKey(Settings& s, Visit&& visit) {
    visit("SMTPHost", s.SMTPHost);
    visit("SMTPPort", s.SMTPPort);
    visit("SMTPAutoTLS", s.SMTPAutoTLS);
    visit("SMTPFullSSL", s.SMTPFullSSL);
    visit("POP3Host", s.POP3Host);
    visit("POP3Port", s.POP3Port);
    visit("POP3AutoTLS", s.POP3AutoTLS);
    visit("POP3FullSSL", s.POP3FullSSL);
    visit("User", s.User);
    visit("Password", s.Password);
    visit("DelMail", s.DelMail);
    visit("ServerTimeOut", s.ServerTimeOut);
    visit("Protocol", s.Protocol);
    visit(serverini::kAllowUntrustedCert, s.AllowUntrustedCert);
}

// What a new mailbox is written with, in this order; "POP3ConnType" is a constant 0
// that nothing reads.
constexpr std::string_view kConnType = "POP3ConnType";
constexpr std::array<std::string_view, 13> kNewBoxOrder = {
    kConnType,     "POP3Host",    "POP3Port",    "User",        "Password",    "SMTPHost", "SMTPPort",
    "ServerTimeOut", "POP3AutoTLS", "POP3FullSSL", "SMTPAutoTLS", "SMTPFullSSL", "Protocol"};

// A value is one line of the INI text: a line break inside it would end the entry and
// start another key.
std::string OneLineValue(std::string_view value) {
    std::string out;
    for (char c : value)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

struct Writer {
    TMemIni& ini;
    void operator()(std::string_view key, const std::string& v) const {
        ini.WriteString(serverini::kSection, key, OneLineValue(v));
    }
    void operator()(std::string_view key, bool v) const { ini.WriteBool(serverini::kSection, key, v); }
    void operator()(std::string_view key, int v) const { ini.WriteInteger(serverini::kSection, key, v); }
};

}  // namespace

long long NumberOr(std::string_view text, long long def) {
    if (text.empty()) return def;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (*begin == '+') ++begin;
    long long value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc{} && ptr == end ? value : def;
}

int TimeoutMsOf(std::string_view serverTimeOut) {
    constexpr long long kMaxSeconds = std::numeric_limits<int>::max() / 1000;
    return static_cast<int>(std::clamp(NumberOr(serverTimeOut, 60), -kMaxSeconds, kMaxSeconds) * 1000);
}

TServerSettings TServerSettings::Read(const TMemIni& ini) {
    TServerSettings s;
    const auto section = serverini::kSection;
    ForEachKey(s, [&](std::string_view key, auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string>)
            value = ini.ReadString(section, key, value);
        else if constexpr (std::is_same_v<T, bool>)
            value = ini.ReadBool(section, key, value);
        else
            value = static_cast<int>(ini.ReadInteger(section, key, value));
    });
    return s;
}

TServerSettings TServerSettings::FromStored(std::string_view stored, const ServerIniCipher& cipher) {
    TMemIni ini;
    ReadServerIni(stored, ini, cipher);
    return Read(ini);
}

std::string TServerSettings::Render() const {
    TMemIni ini;
    ForEachKey(*this, Writer{ini});
    return ini.Render();
}

std::string TServerSettings::RenderForNewBox() const {
    TMemIni ini;
    Writer write{ini};
    for (std::string_view wanted : kNewBoxOrder) {
        if (wanted == kConnType) {
            write(wanted, 0);
            continue;
        }
        ForEachKey(*this, [&](std::string_view key, const auto& value) {
            if (key == wanted) write(key, value);
        });
    }
    return ini.Render();
}

}  // namespace qb
