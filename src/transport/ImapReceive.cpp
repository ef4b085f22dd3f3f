// The IMAP side of the receive job.
//
// Messages are identified by their unique ids, never by sequence numbers: once another
// client removes messages the sequence numbers shift, and a scheme built on them would
// skip new mail. MSGUIDL holds "uidvalidity.uid", so a mailbox whose UIDVALIDITY
// changes gets its messages again (a duplicate, never a loss).

#include <unordered_set>

#include "transport/ImapClient.h"
#include "transport/MailThread.h"
#include "transport/ReceiveServer.h"

namespace qb {

namespace {

// Uids fetched by one UID FETCH: one command per message would wait a round trip for
// each; a stop reads the rest of the command's reply, so it stays modest.
constexpr std::size_t kUidsPerFetch = 32;

class ImapServer : public IReceiveServer {
public:
    explicit ImapServer(const TJobSettings& s)
        : imap_(ImapSettings{s.Host, s.Port, s.User, s.Password, s.TimeoutMs, s.AutoTLS, s.FullSSL, s.Tls,
                             s.MaxMessageBytes}) {}
    bool Login() override { return imap_.Login(); }
    // A refused SELECT of INBOX leaves the list empty and is no error.
    bool List(std::vector<std::string>& serverList) override {
        std::string validity;
        if (!imap_.Select("INBOX", validity)) return true;
        std::vector<std::string> uids;
        if (!imap_.UidSearchAll(uids)) return false;
        // "uid uidvalidity.uid": the part after the blank is the stored identifier.
        for (const auto& uid : uids) serverList.push_back(uid + " " + validity + "." + uid);
        return true;
    }
    void FetchMany(const std::vector<std::string>& uids, const FetchSink& sink) override {
        bool stopped = false;
        std::unordered_set<std::string> handed;
        bool ok = imap_.UidFetchMany(uids, kUidsPerFetch, [&](const std::string& uid, std::string& raw) {
            handed.insert(uid);
            stopped = !sink(uid, raw.empty() ? FetchResult::Gone : FetchResult::Fetched, raw);
            return !stopped;
        });
        if (ok || stopped) return;
        // The failed command's first message not handed over yet is the one reported.
        std::string none;
        for (const auto& uid : uids)
            if (!handed.count(uid)) {
                sink(uid, FetchResult::Failed, none);
                return;
            }
    }
    void Delete(const std::vector<std::string>& uids) override { imap_.UidStoreDeleted(uids); }
    void Close() override { imap_.Logout(); }
    const std::string& SocketError() const override { return imap_.SocketError(); }
    bool NotifiesNewMail() const override { return false; }

private:
    TImapClient imap_;
};

}  // namespace

std::unique_ptr<IReceiveServer> MakeImapServer(const TJobSettings& settings) {
    return std::make_unique<ImapServer>(settings);
}

}  // namespace qb
