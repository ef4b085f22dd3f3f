/*
 * Gives each import test a fresh store with one mailbox, a receive job's transaction and an
 * importer prepared on it, and releases them again after the test. SetUp pins the local time zone
 * so imported dates can be checked as local time, and TearDown puts back the previous setting.
 * Stored and CountWhere read results through transactions of their own on the same store.
 */
#include "MessageImportFixture.h"

namespace qb::test {

void MessageImportTest::SetUp() {
    StoreTest::SetUp();
    // Dates are checked as local time: pin a zone without summer time (UTC+3).
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    savedTz_ = tz ? tz : "";
    // In POSIX TZ syntax the sign is inverted, so "MSK-3" is three hours east of UTC; tzset makes
    // the C library read the new value.
    setenv("TZ", "MSK-3", 1);
    tzset();

    TBoxProperties box;
    box.Caption = "Test";
    boxId = CreateMailbox(db, box);
    ASSERT_GT(boxId, 0);

    // The importer is built on *job, so job is created first and destroyed after it in TearDown.
    job.emplace(db);
    importer.emplace(*job, boxId);
    importer->Prepare();
    // InboxId is read only after Prepare has run.
    inboxId = importer->InboxId();
}

void MessageImportTest::TearDown() {
    importer.reset();
    job.reset();
    if (hadTz_)
        setenv("TZ", savedTz_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

StoredMessage MessageImportTest::Stored(int64_t id) {
    db::Transaction tr(db);
    db::Statement q(tr, "select * from ZOLT$MESSAGES where id = :id");
    q.SetInt("id", id);
    q.Execute();
    StoredMessage m;
    // Returns the defaults when there is no row; status and readFlag are -1 there.
    if (q.Eof()) return m;
    m.folderId = q.Field("FOLDER_ID").AsInt64();
    m.boxId = q.Field("BOX_ID").AsInt64();
    m.status = q.Field("STATUS").AsInt();
    m.readFlag = q.Field("READFLAG").AsInt();
    m.size = q.Field("MSGSIZE").AsInt();
    m.from = q.Field("FROMEMAIL").AsText();
    m.to = q.Field("TOEMAIL").AsText();
    m.subject = q.Field("SUBJ").AsText();
    m.body = q.Field("MSGBODY").AsText();
    m.lines = q.Field("LINES").AsText();
    m.msgId = q.Field("MSGID").AsText();
    m.uidl = q.Field("MSGUIDL").AsText();
    m.created = q.Field("CREATEDT").AsDateTime();
    if (!q.Field("ATTCHS").IsNull()) m.attchs = q.Field("ATTCHS").AsText();
    // Closes the first statement before the second runs on the same transaction.
    q.Close();
    // Ordering by ID returns the attachments in insert order, as the attachments field requires.
    db::Statement a(tr, "select FILENAME, DATA from ZOLT$ATTCHS where MESSAGE_ID = :id order by ID");
    a.SetInt("id", id);
    for (a.Execute(); !a.Eof(); a.Next()) m.attachments.emplace_back(a.Field("FILENAME").AsText(), a.Field("DATA").AsText());
    return m;
}

// The query must return a row with an integer first column.
int MessageImportTest::CountWhere(const std::string& sql) {
    db::Transaction tr(db);
    db::Statement q(tr, sql);
    q.Execute();
    return q.Field(0u).AsInt();
}

}  // namespace qb::test
