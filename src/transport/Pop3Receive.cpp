// The POP3 side of the receive job.

#include "text/StrToInt.h"
#include "transport/MailThread.h"
#include "transport/Pop3Client.h"
#include "transport/ReceiveServer.h"

namespace qb {

namespace {

// RETR commands kept outstanding on a server that announces PIPELINING: enough to hide
// the round trip behind the transfer of the messages before, few enough that a stop
// reads little more.
constexpr int kPipelineWindow = 8;

// DELE commands sent in one write on a server that announces PIPELINING.
constexpr int kDeleteBurst = 64;

class Pop3Server : public IReceiveServer {
public:
    explicit Pop3Server(const TJobSettings& s)
        : pop_(Pop3Settings{s.Host, s.Port, s.User, s.Password, s.TimeoutMs, s.AutoTLS, s.FullSSL, s.Tls,
                            s.MaxMessageBytes}) {}
    bool Login() override { return pop_.Login(); }
    bool List(std::vector<std::string>& serverList) override { return pop_.Uidl(serverList); }
    void FetchMany(const std::vector<std::string>& numbers, const FetchSink& sink) override {
        std::vector<int> values;
        for (const auto& number : numbers) values.push_back(StrToInt(number));
        pop_.RetrMany(values, pop_.Pipelining() ? kPipelineWindow : 1, [&](std::size_t i, bool ok, std::string& raw) {
            return sink(numbers[i], ok ? FetchResult::Fetched : FetchResult::Failed, raw);
        });
    }
    void Delete(const std::vector<std::string>& numbers) override {
        std::vector<int> values;
        for (const auto& number : numbers) values.push_back(StrToInt(number));
        pop_.DeleMany(values, pop_.Pipelining() ? kDeleteBurst : 1);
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
