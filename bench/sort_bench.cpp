// Re-sorts a folder of generated messages with twenty active rules and reports messages
// per second, next to Pigeonhole's sieve-filter running an equivalent Sieve script over
// the same messages in a maildir.
//
//   sort_bench [work-folder] [message-count]
//
// The work folder (default /tmp/qb-sort-bench) is emptied first. sieve-filter refuses
// to work as root; when run as root the maildir is handed to the user "nobody".

#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "rules/FilterEngine.h"
#include "rules/RuleDryRun.h"
#include "text/Cp1251.h"
#include "transport/MailBox.h"
#include "transport/MessageImport.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// ---- messages ------------------------------------------------------------------------

const char* const kSenders[] = {
    "\"Bank\" <noreply@bank.example>",      "GitHub <notifications@github.com>",
    "Ivan Petrov <ivan@corp.ru>",           "boss@corp.ru",
    "Shop <orders@shop.example.com>",       "Debian Lists <debian-devel@lists.debian.org>",
    "CI <ci@build.example.net>",            "friend@mail.ru",
    "Promo <promo@deals.example>",          "anna@yandex.ru",
    "support@hosting.example",              "Newsletter <news@news.example.net>",
};
// Each subject is a printf format that MakeMessage fills with one number; the subjects without %d
// simply ignore it.
const char* const kSubjects[] = {
    "Invoice #%d for March",      "[debian-devel] Re: bug %d",   "Your order %d has shipped",
    "Meeting tomorrow",           "WIN a FREE phone!!! %d",       "Re: project status %d",
    "Build failed: pipeline %d",  "=?utf-8?B?0KHRh9C10YIg0L3QsCDQvtC/0LvQsNGC0YMg4oSWJWQ=?=",
    "Weekly report %d",           "Fwd: photos from the trip",    "Password reset request",
    "[debian-user] question %d",
};
// The names cover the extensions the attachment rules test (.pdf; .zip and .exe; .xlsx and .csv),
// plus names that no rule matches.
const char* const kAttachments[] = {"report.pdf", "photo.jpg", "data.xlsx", "archive.zip",
                                    "contract.docx", "setup.exe", "table.csv"};

// Standard base64: every 3 input bytes become 4 characters, and a tail of 1 or 2 bytes is padded
// with "==" or "=", so 4 bytes give 8 characters ending in "==".
std::string Base64(const std::string& data) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int line = 0;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
        if (i + 2 < data.size()) v |= static_cast<unsigned char>(data[i + 2]);
        out += t[(v >> 18) & 63];
        out += t[(v >> 12) & 63];
        out += i + 1 < data.size() ? t[(v >> 6) & 63] : '=';
        out += i + 2 < data.size() ? t[v & 63] : '=';
        if (++line == 19) {
            out += "\r\n";
            line = 0;
        }
    }
    return out + "\r\n";
}

// Every random choice is drawn from rng in a fixed order, so the same seed and the same run of n
// always give the same messages; n itself only sets the subject number and the Message-ID.
std::string MakeMessage(std::mt19937& rng, int n) {
    auto pick = [&](int count) { return static_cast<int>(rng() % count); };
    char subject[200];
    // The subject number is 1000 + n, so n = 7 with the first subject gives "Invoice #1007 for
    // March".
    std::snprintf(subject, sizeof subject, kSubjects[pick(std::size(kSubjects))], 1000 + n);
    char date[100];
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Days 1 to 28 are valid in every month. Years run from 2023 to 2025 and hours from 0 to 23,
    // so both the date-range rule and the before-07:00 rule match some messages.
    std::snprintf(date, sizeof date, "%s, %d %s %d %02d:%02d:%02d +0300", kDays[pick(7)], 1 + pick(28),
                  kMonths[pick(12)], 2023 + pick(3), pick(24), pick(60), pick(60));
    std::string body;
    // The exponential distribution has a mean of 120, so a body averages about 125 lines of ten
    // words each.
    const int lines = 5 + static_cast<int>(std::exponential_distribution<>(1.0 / 120)(rng));
    static const char* const kWords[] = {"the", "project", "invoice", "please", "review", "attached",
                                         "meeting", "unsubscribe", "order", "status", "thanks", "regards"};
    for (int l = 0; l < lines; ++l) {
        for (int w = 0; w < 10; ++w) body += std::string(kWords[pick(std::size(kWords))]) + " ";
        body += "\r\n";
    }
    // The sender is drawn after the subject, date and body, so changing where any pick happens
    // changes every following message.
    std::string msg = std::string("From: ") + kSenders[pick(std::size(kSenders))] +
                      "\r\nTo: me@corp.ru\r\nSubject: " + subject + "\r\nDate: " + date +
                      "\r\nMessage-ID: <" + std::to_string(n) + "@bench.example>\r\nMIME-Version: 1.0\r\n";
    // About one message in five gets an attachment of 1000 to 60999 random bytes. Base64 grows
    // that by 4/3, so the larger attachments push the message past the 50000-byte size rule.
    if (pick(5) == 0) {
        std::string data(1000 + pick(60000), '\0');
        for (auto& c : data) c = static_cast<char>(rng());
        const char* name = kAttachments[pick(std::size(kAttachments))];
        msg += "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
               "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + body +
               "--b1\r\nContent-Type: application/octet-stream; name=\"" + name +
               "\"\r\nContent-Disposition: attachment; filename=\"" + name +
               "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64(data) + "--b1--\r\n";
    } else {
        msg += "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + body;
    }
    return msg;
}

// ---- rules ---------------------------------------------------------------------------

std::string Cond(char letter, const std::string& join, const std::string& field, const std::string& op,
                 const std::string& v1, const std::string& v2 = "") {
    // A condition is its type letter, join, field, operator and two values separated by '\x07',
    // with '\x08' at its end; v2 stays empty unless the operator takes a second value, as
    // "between" does.
    return std::string(1, letter) + '\x07' + join + '\x07' + field + '\x07' + op + '\x07' + v1 + '\x07' + v2 +
           '\x08';
}
// The join is empty for a rule's first condition and "and" or "or" for the ones after it.
std::string Contains(const std::string& field, const std::string& v, const std::string& join = "") {
    return Cond('s', join, field, "%REGEX%", v);
}
std::string Join(const std::vector<std::string>& items) {
    std::string text;
    // Each item from Cond already ends in '\x08', so the separator placed between items follows
    // that terminator.
    for (const auto& i : items) text += (text.empty() ? "" : "\x08") + i;
    return text;
}
std::string Block(const std::string& join, const std::vector<std::string>& items) {
    // A nested group: the letter 'x' and its join, then '\x09', the joined items, and '\x0B' to
    // close the group.
    return "x\x07" + join + "\x09" + Join(items) + "\x0B";
}

// One rule in two forms: the engine's filter text and the Sieve test meant to select the same
// messages.
struct BenchRule {
    std::string filterText;  // Windows-1251
    std::string operation;   // "move" or "flag"
    std::string folder;      // for move
    std::string sieveTest;   // UTF-8
};

std::vector<BenchRule> Rules() {
    return {
        {Contains("FROMEMAIL", "@bank\\.example"), "move", "Bank", R"S(header :regex "from" "@bank\\.example")S"},
        {Contains("FROMEMAIL", "notifications@github\\.com"), "flag", "", R"S(header :regex "from" "notifications@github\\.com")S"},
        {Contains("TOEMAIL", "lists\\.debian\\.org"), "move", "Lists", R"S(header :regex "to" "lists\\.debian\\.org")S"},
        {Contains("SUBJ", qb::W("invoice|[сС]чет")), "move", "Bills", R"S(header :regex "subject" "invoice|[сС]чет")S"},
        {Contains("SUBJ", "free|!!!|viagra"), "move", "Spam", R"S(header :regex "subject" "free|!!!|viagra")S"},
        {Cond('s', "", "SUBJ", "^%REGEX%", "\\[debian-[a-z]+\\]"), "flag", "", R"S(header :regex "subject" "^\\[debian-[a-z]+\\]")S"},
        {Cond('s', "", "SUBJ", "^%REGEX%", "re:"), "flag", "", R"S(header :regex "subject" "^re:")S"},
        {Cond('s', "", "SUBJ", "^%REGEX%$", "meeting tomorrow"), "flag", "", R"S(header :regex "subject" "^meeting tomorrow$")S"},
        {Join({Contains("FROMEMAIL", "ci@"), Cond('s', "and", "SUBJ", "^(?!.*%REGEX%).*$", "passed")}), "flag", "",
         R"S(allof(header :regex "from" "ci@", not header :regex "subject" "passed"))S"},
        {Cond('d', "", "CREATEDT", "between", "01.01.2024", "01.07.2024"), "flag", "",
         R"S(allof(date :value "ge" "date" "date" "2024-01-01", date :value "le" "date" "date" "2024-07-01"))S"},
        {Cond('d', "", "CREATEDT", "cron", "* * 0-6 * * *"), "flag", "", R"S(date :value "lt" "date" "hour" "07")S"},
        {Cond('i', "", "MSGSIZE", ">", "50000"), "move", "Big", "size :over 50000"},
        {Cond('i', "", "MSGSIZE", "between", "10000", "20000"), "flag", "", "allof(size :over 9999, size :under 20001)"},
        {Contains("ATTCHS", "\\.pdf"), "move", "Docs",
         R"S(header :mime :anychild :param "filename" :regex "content-disposition" "\\.pdf")S"},
        {Contains("ATTCHS", "\\.(zip|rar|exe)"), "move", "Spam",
         R"S(header :mime :anychild :param "filename" :regex "content-disposition" "\\.(zip|rar|exe)")S"},
        {Join({Contains("ATTCHS", "\\.(xlsx|xls|csv)"), Contains("FROMEMAIL", "corp\\.ru", "and")}), "move", "Reports",
         R"S(allof(header :mime :anychild :param "filename" :regex "content-disposition" "\\.(xlsx|xls|csv)", header :regex "from" "corp\\.ru"))S"},
        {Contains("MSGBODY", "unsubscribe"), "flag", "", R"S(body :text :contains "unsubscribe")S"},
        {Join({Contains("FROMEMAIL", "shop"), Block("and", {Contains("SUBJ", "order"), Contains("SUBJ", "shipped", "or")})}),
         "move", "Shop", R"S(allof(header :regex "from" "shop", anyof(header :regex "subject" "order", header :regex "subject" "shipped")))S"},
        {Cond('s', "", "FROMEMAIL", "(?(?=^%REGEX%$)^$|^.*$)", "boss@corp\\.ru"), "flag", "",
         R"S(not header :regex "from" "^boss@corp\\.ru$")S"},
        {Cond('c', "", "MSGSIZE", ">=", "100000.00"), "flag", "", "size :over 99999"},
    };
}

std::string SieveScript(const std::vector<BenchRule>& rules) {
    // The require line names every extension that the rule tests and actions use; sieve-filter
    // rejects a script that uses an extension without requiring it.
    std::string s = "require [\"fileinto\", \"imap4flags\", \"regex\", \"mailbox\", \"date\", \"relational\", "
                    "\"mime\", \"body\"];\n";
    for (const auto& r : rules) {
        // Each rule becomes its own if block, so one message can be flagged and filed by several
        // rules, and the engine's count of rule matches is counted per rule in the same way.
        s += "if " + r.sieveTest + " {\n  ";
        // The C++ literal yields \\Seen in the script, which the Sieve string escape reads as
        // \Seen. The :create option makes fileinto create a missing folder.
        s += r.operation == "move" ? "fileinto :create \"" + r.folder + "\";" : std::string("addflag \"\\\\Seen\";");
        s += "\n}\n";
    }
    return s;
}

std::string ActionsJson(const BenchRule& r, std::int64_t folderId) {
    // A move to folder 42 gives
    // {"actions":[{"caption":"","textvalue":"","intvalue":42,"operation":"move"}]}; a flag action
    // gets intvalue 1.
    return R"({"actions":[{"caption":"","textvalue":"","intvalue":)" +
           std::to_string(r.operation == "move" ? folderId : 1) + R"(,"operation":")" + r.operation + R"("}]})";
}

// ---- the run -------------------------------------------------------------------------

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// User and system CPU time of this process so far.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Seconds and microseconds are summed separately and then combined, covering every thread of
    // the process.
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int Run(const std::vector<std::string>& argv) {
    // Flushing before fork keeps the child from inheriting, and later writing, a second copy of
    // buffered output.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        // execvp takes non-const char pointers; the strings in argv outlive the call because the
        // child either replaces itself or exits.
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // Its report of every stored message is not what is measured.
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        // execvp searches PATH, so sieve-filter only has to be installed somewhere on the path.
        execvp(args[0], args.data());
        // Reached only when exec fails. _exit skips the parent's atexit handlers and stdio
        // buffers, and 127 becomes the returned status.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, which main treats as a failure the same way as any
    // other non-zero status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string work = argc > 1 ? argv[1] : "/tmp/qb-sort-bench";
    // atoi gives 0 for text that is not a number, which makes a run with no messages.
    const int count = argc > 2 ? std::atoi(argv[2]) : 5000;
    fs::remove_all(work);
    // A maildir needs the cur, new and tmp subfolders before sieve-filter can open it as INBOX.
    fs::create_directories(work + "/maildir/cur");
    fs::create_directories(work + "/maildir/new");
    fs::create_directories(work + "/maildir/tmp");

    qb::db::ConnectionParams params = qb::bench::CreateBenchStore(work);
    qb::db::Connection db(params);

    qb::TBoxProperties properties;
    properties.Caption = "Bench";
    const std::int64_t box = qb::CreateMailbox(db, properties);

    // The same messages into the store (as a receive stores them) and into the maildir.
    std::mt19937 rng(20240315);
    std::int64_t inbox = 0;
    double bytes = 0;
    {
        qb::db::Transaction tr(db);
        // The importer writes through the transaction tr, and Prepare runs before InboxId is read.
        qb::TMessageImporter importer(tr, box);
        importer.Prepare();
        inbox = importer.InboxId();
        for (int n = 0; n < count; ++n) {
            const std::string raw = MakeMessage(rng, n);
            // bytes adds up the raw sizes for the MB line printed after the loop.
            bytes += raw.size();
            qb::TZOLTMessage stored;
            importer.Import(raw, "u" + std::to_string(n), stored);
            // The ":2," suffix is the maildir info part with no flags set, and the temporary
            // stream closes at the end of the statement.
            std::ofstream(work + "/maildir/cur/" + std::to_string(n) + ".bench:2,", std::ios::binary) << raw;
        }
    }
    std::printf("%d messages, %.1f MB\n", count, bytes / 1e6);

    const auto rules = Rules();
    {
        qb::db::Transaction tr(db);
        for (std::size_t i = 0; i < rules.size(); ++i) {
            // Stays 0 for flag rules; ActionsJson writes 1 in its place.
            std::int64_t folder = 0;
            if (rules[i].operation == "move") {
                // Every move target becomes a child folder of the inbox, and the returned ID goes
                // into that rule's actions.
                qb::db::Statement f(tr, "insert into ZOLT$FOLDERS (PARENT_ID, CAPTION) values (:p, :c) returning ID");
                f.SetInt("p", inbox).SetText("c", rules[i].folder);
                f.Execute();
                folder = f.Field("ID").AsInt64();
            }
            qb::db::Statement r(tr, "insert into ZOLT$FILTERS (CAPTION, BOX_ID, FILTERTEXT, FILTER_ACTIONS) "
                                    "values (:c, :b, :t, :a)");
            r.SetText("c", "rule " + std::to_string(i + 1)).SetInt("b", box);
            r.SetText("t", rules[i].filterText).SetText("a", ActionsJson(rules[i], folder));
            r.Execute();
        }
        // The rules are committed before the engine and the dry runs read them through db.
        tr.Commit();
    }

    // The rules dialog's check of each rule on the inbox, before the re-sort moves anything.
    {
        const auto checkStarted = Clock::now();
        long checkMatches = 0;
        double slowest = 0;
        for (const auto& rule : rules) {
            // Runs on the inbox before any move, so every rule sees all count messages.
            const qb::TDryRunResult dry = qb::DryRunRule(db, inbox, rule.filterText);
            checkMatches += static_cast<long>(dry.Matches.size());
            slowest = std::max(slowest, dry.Seconds);
        }
        const double checks = Seconds(checkStarted);
        // The rate comes from the slowest single check, not from the total; matches are summed
        // over rules, so a message hit by three rules counts three times.
        std::printf("check of each rule: %.2f s for %zu rules (slowest %.3f s, %.0f msg/s), %ld matches\n", checks,
                    rules.size(), slowest, count / slowest, checkMatches);
    }

    qb::TFilterEngine engine;
    engine.BoxID = box;
    engine.Database = &db;
    std::string lastStatus;
    long matched = 0;
    // Status text is passed through Cp1251ToUtf8 before it reaches printf.
    engine.OnStatus = [&](qb::TFilterEngine&, const std::string& text) { lastStatus = qb::Cp1251ToUtf8(text); };
    engine.OnFiltered = [&](qb::TFilterEngine&, qb::TFilterInfo&) { ++matched; };
    const auto started = Clock::now();
    // CPU time is taken next to wall time so the report shows how much of the run was spent
    // waiting rather than computing.
    const double cpuStarted = CpuSeconds();
    // Prepare, SortFolder and Stop are timed together, so the engine's rate includes its setup and
    // shutdown.
    engine.Prepare(0);
    engine.SortFolder(inbox);
    engine.Stop();
    const double ours = Seconds(started);
    const double ourCpu = CpuSeconds() - cpuStarted;
    std::printf("engine:       %.2f s (CPU %.2f s), %.0f msg/s, %ld rule matches, last status \"%s\"\n", ours,
                ourCpu, count / ours, matched, lastStatus.c_str());

    // sieve-filter over the maildir, as a user that is not root.
    uid_t uid = getuid();
    gid_t gid = getgid();
    // Only when running as root: the maildir is handed to nobody, and the run stops with 1 if that
    // user does not exist or any chown fails.
    if (uid == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody) {
            std::fprintf(stderr, "no user nobody\n");
            return 1;
        }
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        // The recursive iterator does not yield the maildir folder itself, so that folder is
        // chowned separately after the loop.
        for (const auto& e : fs::recursive_directory_iterator(work + "/maildir"))
            if (chown(e.path().c_str(), uid, gid) != 0) return 1;
        if (chown((work + "/maildir").c_str(), uid, gid) != 0) return 1;
    }
    fs::create_directories(work + "/sieve");
    std::ofstream(work + "/sieve/bench.sieve") << SieveScript(rules);
    // mail_uid and mail_gid name the user that owns the maildir, and first_valid_uid and
    // first_valid_gid of 0 keep that user from being refused.
    std::ofstream(work + "/sieve/dovecot.conf")
        << "mail_location = maildir:" << work << "/maildir\nmail_uid = " << uid << "\nmail_gid = " << gid
        << "\nfirst_valid_uid = 0\nfirst_valid_gid = 0\n";
    // getuid is checked here because uid may already have been replaced by nobody's.
    if (getuid() == 0 && chown((work + "/sieve").c_str(), uid, gid) != 0) return 1;
    const auto sieveStarted = Clock::now();
    // -e carries out the script's actions, and -W allows writing to the source mailbox INBOX, so
    // moves and flags really happen as the engine's do.
    const int rc = Run({"sieve-filter", "-c", work + "/sieve/dovecot.conf", "-e", "-W", work + "/sieve/bench.sieve",
                        "INBOX"});
    const double sieve = Seconds(sieveStarted);
    if (rc != 0) {
        std::fprintf(stderr, "sieve-filter failed with %d\n", rc);
        return 1;
    }
    std::printf("sieve-filter: %.2f s, %.0f msg/s\n", sieve, count / sieve);
    // Each rate is count divided by its own time, so the ratio of rates is sieve / ours; 2 s for
    // the engine against 6 s for sieve-filter prints 3.00.
    std::printf("ratio (engine rate / sieve-filter rate): %.2f\n", sieve / ours);
    return 0;
}
