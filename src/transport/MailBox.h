#pragma once
// Creating a mailbox and reading and saving the columns and server settings of an
// existing one: what the new-mailbox wizard and the mailbox properties dialog do to the
// store. The mail client reads the same row with TMailClient::LoadBoxSettings.

#include <cstdint>
#include <string>

#include "transport/ServerIni.h"
#include "transport/ServerSettings.h"

namespace qb {

namespace db {
class Connection;
}

// A new mailbox as the wizard collects it. CreateBox runs ZOLT$PR_CREATEBOX, which makes
// the row and its root, inbox, outbox, sent and trash folders, then fills FIO, EMAIL,
// ORG and SERVERINI, all in one transaction.
class TMailBox {
public:
    explicit TMailBox(db::Connection& database, ServerIniCipher cipher = {});

    std::string CAPTION;
    std::string FIO;
    std::string EMAIL;
    std::string ORG;
    int64_t USER_ID = 0;
    std::string SERVERINI;  // the plain INI text; enciphered on the way into the store

    // The new mailbox's id; 0 with the reason in errorText (the procedure's refusal or
    // the store's error), and then nothing is created.
    int64_t CreateBox(std::string& errorText);

private:
    db::Connection& database_;
    ServerIniCipher cipher_;
};

// The columns and SERVERINI keys of a mailbox that the properties dialog edits.
struct TBoxProperties {
    std::string Caption;
    std::string Fio;
    std::string Email;
    std::string Org;
    std::string Signature;
    TServerSettings Server;

    // Throws db::DbError; a missing row gives empty columns and the default settings.
    static TBoxProperties Load(db::Connection& database, int64_t boxId, const ServerIniCipher& cipher = {});
    // Writes every column and a fresh SERVERINI (Server.Render()) in one transaction;
    // throws db::DbError and then changes nothing.
    void Save(db::Connection& database, int64_t boxId, const ServerIniCipher& cipher = {}) const;
};

// A ready mailbox in one call: CreateBox with these values, then Save (the signature and
// every settings key). Throws qb::Error with the procedure's reason when it refuses.
int64_t CreateMailbox(db::Connection& database, const TBoxProperties& box, int64_t userId = 0,
                      const ServerIniCipher& cipher = {});

}  // namespace qb
