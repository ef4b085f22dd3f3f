/*
 * Empties, fills and counts a Dovecot user's maildir under QB_MAIL_HOMES, writing files as the
 * mail server's own user.
 */
#include "support/TestMaildir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/TestServers.h"

namespace fs = std::filesystem;

namespace qb::test {

std::string Maildir(const std::string& user) { return ServerVar("QB_MAIL_HOMES") + "/" + user + "/Maildir"; }

void ClearMaildir(const std::string& user) {
    // Files in cur/, new/ and tmp/ are removed; the three folders themselves stay.
    for (const char* sub : {"cur", "new", "tmp"})
        for (const auto& e : fs::directory_iterator(Maildir(user) + "/" + sub)) fs::remove(e.path());
    // Dovecot's index would otherwise still list what was removed behind its back.
    for (const auto& e : fs::directory_iterator(Maildir(user)))
        if (e.is_regular_file()) fs::remove(e.path());
}

void Deliver(const std::string& user, const std::string& name, const std::string& raw) {
    // Dovecot keeps files with LF line ends and adds the CR on the wire.
    std::string lf;
    lf.reserve(raw.size());
    // Only a CR directly before an LF is dropped: "a\r\nb\r" becomes "a\nb\r".
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) lf += raw[i];
    std::string tmp = Maildir(user) + "/tmp/" + name;
    std::ofstream(tmp, std::ios::binary) << lf;
    int uid = std::stoi(ServerVar("QB_MAIL_UID"));
    if (chown(tmp.c_str(), uid, uid) != 0) ADD_FAILURE() << "chown " << tmp;
    // The file is written in tmp/ and then renamed into new/, so the message appears whole, with
    // user and group ids both set to QB_MAIL_UID.
    fs::rename(tmp, Maildir(user) + "/new/" + name);
}

int CountMaildir(const std::string& user) {
    int n = 0;
    // Only regular files in cur/ and new/ are counted; tmp/ is not.
    for (const char* sub : {"cur", "new"})
        for (const auto& e : fs::directory_iterator(Maildir(user) + "/" + sub)) n += e.is_regular_file();
    return n;
}

}  // namespace qb::test
