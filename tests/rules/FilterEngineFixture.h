/*
 * Sets up filter engine tests on a store with one mailbox. SetUp creates the box on the StoreTest
 * database, takes the ID of its folder of type 1 as inbox, and adds folders A and B under it. It
 * then points the engine's status, filtered and finished callbacks at statuses, filtered and
 * finished. The free helpers build condition text and action JSON in the formats the store holds.
 * AddMessage, AddAttachment and AddRule each insert in their own committed transaction, so the
 * engine's later transactions see the rows. Scalar, FolderOf and CountIn read single values back
 * for assertions.
 */
#pragma once
// A store with one mailbox, helpers that write messages, attachments and rules into it
// the way the program does, and an engine whose events are recorded.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "rules/FilterEngine.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"
#include "transport/MailBox.h"

namespace qb::test {

// The stored text of one condition item (letter 07 join 07 field 07 op 07 v1 07 v2 08).
inline std::string Cond(char letter, const std::string& join, const std::string& field, const std::string& op,
                        const std::string& v1, const std::string& v2 = "") {
    // Each item ends with 08 after its last field, so an item with an empty v2 still ends 07 then
    // 08. For example, Cond('s', "", "SUBJ", "%REGEX%", "x") gives s 07 07 SUBJ 07 %REGEX% 07 x 07
    // 08.
    return std::string(1, letter) + '\x07' + join + '\x07' + field + '\x07' + op + '\x07' + v1 + '\x07' + v2 +
           '\x08';
}
// "содержит" on a string column.
inline std::string Contains(const std::string& field, const std::string& value, const std::string& join = "") {
    // The value acts as a pattern. The tests show it matches without regard to case ("счет" finds
    // "СЧЕТ") and that a malformed value such as "(unbalanced" leaves the rule undecided.
    return Cond('s', join, field, "%REGEX%", value);
}
// Items of one block joined as the store keeps them.
inline std::string Items(const std::vector<std::string>& items) {
    std::string text;
    // Items get an extra 08 between them on top of each one's trailing 08. One item comes back
    // unchanged, and an empty list gives an empty text, which the tests use as a rule that matches
    // every message.
    for (const auto& item : items) text += (text.empty() ? "" : "\x08") + item;
    return text;
}

// One element of "actions" as the rules dialog writes it (ASCII only here).
inline std::string Action(const std::string& operation, const std::string& textValue, std::int64_t intValue) {
    // The values are pasted in without JSON escaping, so callers pass only text without quotes or
    // backslashes. intvalue is written as a bare number, e.g. Action("move", "", 5) yields
    // "intvalue":5.
    return R"({"caption":"","textvalue":")" + textValue + R"(","intvalue":)" + std::to_string(intValue) +
           R"(,"operation":")" + operation + R"("})";
}
// Wraps the elements in the object the engine parses. An empty vector gives {"actions":[]}, a rule
// that matches but has nothing to do.
inline std::string Actions(const std::vector<std::string>& elements) {
    std::string list;
    for (const auto& e : elements) list += (list.empty() ? "" : ",") + e;
    return R"({"actions":[)" + list + "]}";
}

struct Message {
    std::string from = "sender@example.org";
    std::string subj = "subject";
    std::string to = "me@example.org";
    std::string body;
    std::string attchs;
    int size = 1000;
    Message& From(std::string v) { from = std::move(v); return *this; }
    Message& Subj(std::string v) { subj = std::move(v); return *this; }
    Message& Body(std::string v) { body = std::move(v); return *this; }
    Message& Attchs(std::string v) { attchs = std::move(v); return *this; }
    Message& Size(int v) { size = v; return *this; }
};

class FilterEngineTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        TBoxProperties properties;
        properties.Caption = "Box";
        // The lookup runs in its own transaction, which is committed before AddFolder, because
        // AddFolder needs inbox as the parent.
        box = CreateMailbox(db, properties);
        db::Transaction tr(db);
        db::Statement f(tr, "select id from ZOLT$FOLDERS where box_id = :box and folder_type = 1");
        f.SetInt("box", box);
        f.Execute();
        inbox = f.Field("ID").AsInt64();
        f.Close();
        tr.Commit();
        // A and B are children of inbox, so they belong to the same box the engine sorts.
        folderA = AddFolder("A");
        folderB = AddFolder("B");

        // BoxID and Database must be set before Prepare. Tests that clear Database check the error
        // path.
        engine.BoxID = box;
        engine.Database = &db;
        // Statuses arrive in CP1251 and are kept as UTF-8, so tests compare them with UTF-8
        // literals. The check also proves the engine passes itself as sender.
        engine.OnStatus = [this](TFilterEngine& sender, const std::string& text) {
            EXPECT_EQ(&sender, &engine);
            statuses.push_back(Cp1251ToUtf8(text));
        };
        // Each TFilterInfo is copied into the vector, so assertions read what was reported at that
        // moment.
        engine.OnFiltered = [this](TFilterEngine&, TFilterInfo& info) { filtered.push_back(info); };
        engine.OnFinished = [this](TFilterEngine&) { ++finished; };
    }

    std::int64_t AddFolder(const std::string& caption) {
        db::Transaction tr(db);
        db::Statement q(tr, "insert into ZOLT$FOLDERS (PARENT_ID, CAPTION, BOX_ID, USER_ID) "
                            "values (:parent, :caption, :box, 0) returning ID");
        q.SetInt("parent", inbox).SetText("caption", caption).SetInt("box", box);
        q.Execute();
        const auto id = q.Field("ID").AsInt64();
        tr.Commit();
        return id;
    }

    // CREATEDT is fixed, so every message has the same date. READFLAG is not set here and takes
    // the column default.
    std::int64_t AddMessage(std::int64_t folder, const Message& m = {}) {
        db::Transaction tr(db);
        db::Statement q(tr, "insert into ZOLT$MESSAGES (FOLDER_ID, FROMEMAIL, TOEMAIL, SUBJ, MSGBODY, ATTCHS, "
                            "MSGSIZE, CREATEDT) values (:folder, :from, :to, :subj, :body, :attchs, :size, "
                            "'2024-03-15 10:30:00') returning ID");
        q.SetInt("folder", folder).SetText("from", m.from).SetText("to", m.to).SetText("subj", m.subj);
        q.SetText("body", m.body).SetText("attchs", m.attchs).SetInt("size", m.size);
        q.Execute();
        const auto id = q.Field("ID").AsInt64();
        tr.Commit();
        return id;
    }

    // Many plain messages in one transaction.
    void AddMessages(std::int64_t folder, int count) {
        db::Transaction tr(db);
        // One statement is reused, with its parameters rebound on each pass. Columns not listed
        // take their defaults.
        db::Statement q(tr, "insert into ZOLT$MESSAGES (FOLDER_ID, FROMEMAIL, SUBJ, MSGSIZE) values (:f, 'a@b', :s, 1)");
        for (int i = 0; i < count; ++i) {
            q.SetInt("f", folder).SetText("s", "bulk " + std::to_string(i));
            q.Execute();
        }
        tr.Commit();
    }

    void AddAttachment(std::int64_t message, const std::string& name, const std::string& data) {
        db::Transaction tr(db);
        // DATA is bound as text from a std::string, so bytes such as NUL pass through, as the copy
        // test checks.
        db::Statement q(tr, "insert into ZOLT$ATTCHS (MESSAGE_ID, FILENAME, DATA) values (:m, :name, :data)");
        q.SetInt("m", message).SetText("name", name).SetText("data", data);
        q.Execute();
        tr.Commit();
    }

    // A status of 1 makes the rule active, and 0 makes the engine skip it. FOLDER_ID is not set,
    // so the rule is filed under no folder in the rules tree.
    std::int64_t AddRule(const std::string& caption, const std::string& filterText, const std::string& actions,
                         int status = 1) {
        db::Transaction tr(db);
        db::Statement q(tr, "insert into ZOLT$FILTERS (CAPTION, STATUS, BOX_ID, FILTERTEXT, FILTER_ACTIONS) "
                            "values (:caption, :status, :box, :text, :actions) returning ID");
        q.SetText("caption", caption).SetInt("status", status).SetInt("box", box);
        q.SetText("text", filterText).SetText("actions", actions);
        q.Execute();
        const auto id = q.Field("ID").AsInt64();
        tr.Commit();
        return id;
    }

    std::int64_t Scalar(const std::string& sql) {
        db::Transaction tr(db);
        db::Statement q(tr, sql);
        q.Execute();
        // Returns -1 when no row comes back, which tests use to see that a row is gone. A count
        // query always returns a row.
        return q.Eof() ? -1 : q.Field(0u).AsInt64();
    }
    std::int64_t FolderOf(std::int64_t message) {
        return Scalar("select FOLDER_ID from ZOLT$MESSAGES where ID = " + std::to_string(message));
    }
    std::int64_t CountIn(std::int64_t folder) {
        return Scalar("select count(*) from ZOLT$MESSAGES where FOLDER_ID = " + std::to_string(folder));
    }

    // Filled by SetUp. folderA and folderB are children of inbox.
    std::int64_t box = 0, inbox = 0, folderA = 0, folderB = 0;
    TFilterEngine engine;
    std::vector<std::string> statuses;  // UTF-8
    std::vector<TFilterInfo> filtered;
    int finished = 0;
};

}  // namespace qb::test
