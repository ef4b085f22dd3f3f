/*
 * Opens the store connection from the options file and brings an older store up to date. Tdm reads
 * the store settings only when Connect runs. A windowed start calls OpenStore, which connects and
 * then runs UpgradeStore. UpgradeStore runs each schema step inside one transaction on the given
 * connection and swallows that step's own errors, so one failed step does not stop the steps after
 * it.
 */
#include "shell/Dm.h"

#include "db/DbError.h"
#include "db/Statement.h"
#include "store/Store.h"
#include "text/Cp1251.h"

namespace qb {

Tdm::Tdm(const std::string& optionsPath) : Settings(optionsPath) {}

// The store settings are loaded again from the options path on every call, so edits to the file
// apply at the next connect.
void Tdm::Connect() { db.Open(StoreSettings::Load(Settings.Path()).ConnectionParams()); }

// UpgradeStore needs an open connection, so the order of these two calls matters.
void Tdm::OpenStore(const NoticeCallback& notice) {
    Connect();
    UpgradeStore(db, notice);
}

namespace {

// Catches only std::exception and its subclasses, so the caller goes on to its next step; any
// other thrown type still propagates.
template <typename Step>
void ignoringErrors(Step step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

}  // namespace

void UpgradeStore(db::Connection& connection, const NoticeCallback& notice) {
    db::Transaction tr(connection);
    tr.Start();
    // Adds BOX_ID only when the catalog has no such column. The notice is shown only when the
    // column was added just now, never on a store that is already current.
    ignoringErrors([&] {
        db::Statement q(tr,
                        "select rdb$field_name from rdb$relation_fields where RDB$RELATION_NAME = 'ZOLT$FILTERS' "
                        "and rdb$field_name='BOX_ID'");
        q.Execute();
        if (!q.Eof()) return;
        // Closes the catalog query's cursor before the ALTER runs in the same transaction.
        q.Close();
        db::ExecuteImmediate(tr, "ALTER TABLE ZOLT$FILTERS ADD BOX_ID DM_ID");
        if (notice) notice(W("Обновление"), W("Обновление структуры, фильтры сообщений нужно перенастроить"));
    });
    ignoringErrors([&] {
        // Here the server checks whether the column exists, inside an execute block, so ALTER
        // TABLE runs only when SIGNATURE is absent.
        db::ExecuteImmediate(tr,
                             "execute block as begin if ( (select rdb$field_name from rdb$relation_fields where "
                             "RDB$RELATION_NAME = 'ZOLT$BOXES' and rdb$field_name='SIGNATURE') is null) then execute "
                             "statement 'ALTER TABLE ZOLT$BOXES ADD SIGNATURE DM_TEXT;'; end;");
    });
    // These run on every windowed start without a check first; any error they raise is swallowed
    // like that of any other step.
    ignoringErrors([&] { db::ExecuteImmediate(tr, store::MessagesViewSql()); });
    ignoringErrors([&] { db::ExecuteImmediate(tr, store::MessageListIndexSql()); });
    ignoringErrors([&] {
        // Older versions took the caption as a 255-character parameter, so a longer one
        // failed with a truncation error instead of being refused through MSG.
        db::Statement q(tr,
                        "select f.rdb$field_type from rdb$procedure_parameters p join rdb$fields f on "
                        "f.rdb$field_name = p.rdb$field_source where p.rdb$procedure_name = 'ZOLT$PR_CREATEBOX' "
                        "and p.rdb$parameter_name = 'CAPTION' and p.rdb$parameter_type = 0");
        q.Execute();
        constexpr int kBlobType = 261;
        // Leaves the procedure alone when its CAPTION input parameter (parameter type 0) already
        // has the blob field type. Otherwise, including when the parameter is not found, the
        // procedure is created again.
        if (!q.Eof() && q.Field(0u).AsInt() == kBlobType) return;
        q.Close();
        db::ExecuteImmediate(tr, store::CreateBoxProcedureSql());
    });
    // The commit is the only place where a failure reaches the caller.
    tr.Commit();
}

}  // namespace qb
