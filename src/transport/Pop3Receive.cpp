// The POP3 side of the receive job.

#include <charconv>

#include "text/Cp1251.h"
#include "transport/MailThread.h"
#include "transport/Pop3Client.h"
#include "transport/ReceiveServer.h"

namespace qb {

namespace {

int MessageNumber(const std::string& text) {
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size())
        throw Error("'" + text + W("' - недопустимое целое значение"));
    return value;
}

class Pop3Server : public IReceiveServer {
public:
    explicit Pop3Server(const TJobSettings& s)
        : pop_(Pop3Settings{s.Host, s.Port, s.User, s.Password, s.TimeoutMs, s.AutoTLS, s.FullSSL, s.Tls,
                            s.MaxMessageBytes}) {}
    bool Login() override { return pop_.Login(); }
    bool List(std::vector<std::string>& serverList) override { return pop_.Uidl(serverList); }
    FetchResult Fetch(const std::string& number, std::string& raw) override {
        return pop_.Retr(MessageNumber(number), raw) ? FetchResult::Fetched : FetchResult::Failed;
    }
    void Delete(const std::vector<std::string>& numbers) override {
        for (const auto& number : numbers) pop_.Dele(MessageNumber(number));
    }
    void Close() override { pop_.Quit(); }
    const std::string& SocketError() const override { return pop_.SocketError(); }
    bool NotifiesNewMail() const override { return true; }

private:
    TPop3Client pop_;
};

}  // namespace

std::unique_ptr<IReceiveServer> MakePop3Server(const TJobSettings& settings) {
    return std::make_unique<Pop3Server>(settings);
}

}  // namespace qb
