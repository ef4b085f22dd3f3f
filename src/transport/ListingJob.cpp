#include "transport/ListingJob.h"

#include <numeric>

#include <nlohmann/json.hpp>

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "mime/CommaList.h"
#include "mime/MessageFields.h"
#include "mime/MimePart.h"
#include "text/Cp1251.h"
#include "text/StrToInt.h"
#include "transport/MailClient.h"
#include "transport/Pop3Client.h"
#include "transport/StoredUid.h"

namespace qb {

namespace {

// TOP commands kept outstanding on a server that announces PIPELINING: the replies are
// small, and the round trips hidden behind one another are what a listing waits for.
constexpr int kTopWindow = 16;

// The first blank-separated item of a LIST or UIDL line, and what follows it.
std::string_view firstItem(std::string_view line) {
    line = mime::TrimBlanks(line);
    return line.substr(0, line.find_first_of(" \t"));
}

std::string_view restAfterFirst(std::string_view line) {
    line = mime::TrimBlanks(line);
    std::size_t blank = line.find_first_of(" \t");
    return blank == std::string_view::npos ? std::string_view() : mime::TrimBlanks(line.substr(blank));
}

// A refusal leaves the socket error empty; the user is still told what failed.
[[noreturn]] void fail(const std::string& socketError, const char* refused) {
    throw Error(socketError.empty() ? W(refused) : socketError);
}

// The row of one TOP reply. Only the header fields are read, not the MIME structure; the
// row is filled by moves, as a braced list would copy every string in it.
nlohmann::json headerElement(int number, bool stored, const std::vector<std::string>& lines) {
    mime::TMimePart top;
    top.headers = mime::ReadHeaderLines(lines);
    mime::TMessageFields fields = mime::ReadMessageFields(top);
    nlohmann::json row = nlohmann::json::object();
    row[listing::kNumber] = number;
    row[listing::kRead] = stored ? 1 : 0;
    row[listing::kReceive] = 0;
    row[listing::kDelete] = 0;
    row[listing::kFromMail] = std::move(fields.from);
    row[listing::kToMail] = std::string(mime::TrimBlanks(mime::RenderCommaList(fields.to)));
    row[listing::kSubject] = std::move(fields.subject);
    return row;
}

}  // namespace

std::unique_ptr<TMailThread> MakeListingJob(TMailClient& client) {
    return std::make_unique<TMailThread>(client, JobList, ReadingJobSettings(client),
                                         [](TMailThread& job) { TListingJob(job).ListServer(); });
}

void TMailClient::StartListing() {
    Cancelled = false;
    StartJob(MakeListingJob(*this));
}

TListingJob::TListingJob(TMailThread& job) : job_(job) {}

TListingJob::~TListingJob() = default;

void TListingJob::ListServer() {
    job_.DeliverListingStart();
    nlohmann::json result = nlohmann::json::object();
    std::string error;
    try {
        job_.CheckCancel();
        list(result);
    } catch (const std::exception& e) {
        error = e.what();
    }
    endSteps(result);
    if (!error.empty()) job_.SetStatus(error);
}

void TListingJob::list(nlohmann::json& result) {
    const TJobSettings& s = job_.Settings();
    pop_ = std::make_unique<TPop3Client>(
        Pop3Settings{s.Host, s.Port, s.User, s.Password, s.TimeoutMs, s.AutoTLS, s.FullSSL, s.Tls, s.MaxMessageBytes});
    const std::string where = s.Host + ":" + s.Port;
    job_.SetStatus(W("Подключение и авторизация к ") + where + "...");
    if (!pop_->Login()) fail(pop_->SocketError(), "Ошибка авторизации");
    job_.SetStatus(W("Подключение и авторизация к ") + where + " - OK");
    job_.SetStatus(W("Получение списка писем..."));
    std::vector<std::string> lines;
    if (!pop_->List(lines)) fail(pop_->SocketError(), "Ошибка получения списка писем");
    job_.SetStatus(W("Получение списка писем - - OK"));
    // A cancel that came while logging in or listing is reported like a later one.
    job_.CheckCancel();

    const std::unordered_set<std::string> stored = storedNumbers();
    nlohmann::json headers = nlohmann::json::array();
    // TOP i 0 for the i-th line: the line's position, not the number it names.
    std::vector<int> positions(lines.size());
    std::iota(positions.begin(), positions.end(), 1);
    bool broken = false;
    pop_->TopMany(positions, 0, pop_->Pipelining() ? kTopWindow : 1,
                  [&](std::size_t at, bool ok, std::vector<std::string>& reply) {
                      const std::string_view item = firstItem(lines[at]);
                      if (ok) {
                          headers.push_back(headerElement(StrToInt(item), stored.count(std::string(item)) != 0, reply));
                      } else if (!pop_->SocketError().empty()) {
                          // The connection is gone: every later message would be missing too.
                          broken = true;
                          return false;
                      }
                      job_.SetStatus(std::string());
                      return !job_.CancelCopy();
                  });
    if (broken) throw Error(pop_->SocketError());
    job_.CheckCancel();
    result[listing::kHeaders] = std::move(headers);
}

std::unordered_set<std::string> TListingJob::storedNumbers() {
    std::unordered_set<std::string> numbers;
    const TJobSettings& s = job_.Settings();
    std::vector<std::string> uidl;
    if (!s.Database) return numbers;
    if (!pop_->Uidl(uidl)) {
        if (!pop_->SocketError().empty()) throw Error(pop_->SocketError());
        return numbers;  // a server without unique ids: nothing is known as stored
    }
    std::unordered_set<std::string> uids;
    {
        db::Transaction tr(*s.Database);
        db::Statement q(tr, "select MSGUIDL from ZOLT$MESSAGES where box_id = " + std::to_string(s.BoxId));
        for (q.Execute(); !q.Eof(); q.Next()) uids.insert(q.Field("MSGUIDL").AsText());
        tr.Commit();
    }
    for (const std::string& line : uidl)
        if (uids.count(StoredUid(restAfterFirst(line)))) numbers.emplace(firstItem(line));
    return numbers;
}

void TListingJob::endSteps(const nlohmann::json& result) {
    if (pop_) pop_->Quit();
    job_.DeliverListingFinish();
    job_.DeliverListing(result);
    pop_.reset();
}

}  // namespace qb
