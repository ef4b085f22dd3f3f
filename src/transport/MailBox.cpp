/*
 * Reads and writes mailbox rows in the store, with each CreateBox, Load and Save call in one
 * transaction. CreateBox asks ZOLT$PR_CREATEBOX for a new id, then fills the personal columns and
 * the enciphered SERVERINI in that same transaction. TBoxProperties::Load reads the row back and
 * deciphers its settings, and Save writes every edited column with freshly rendered, enciphered
 * settings. CreateMailbox chains CreateBox and Save, so a new mailbox gets its signature and full
 * settings in a second transaction.
 */
#include "transport/MailBox.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "text/Error.h"

namespace qb {

TMailBox::TMailBox(db::Connection& database, ServerIniCipher cipher)
    : database_(database), cipher_(std::move(cipher)) {}

int64_t TMailBox::CreateBox(std::string& errorText) {
    try {
        db::Transaction tr(database_);
        const std::string encrypted = EncryptText(SERVERINI, cipher_);
        int64_t id = 0;
        {
            db::Statement q(tr, "select id, msg from ZOLT$PR_CREATEBOX(:caption, :user_id)");
            q.SetText("caption", CAPTION).SetInt("user_id", USER_ID);
            q.Execute();
            if (!q.Eof()) id = q.Field("ID").AsInt64();
            // A row whose ID is 0 carries the procedure's refusal in MSG; no row at all gives an
            // empty reason.
            if (id == 0) throw Error(q.Eof() ? std::string() : q.Field("MSG").AsText());
        }
        // The update runs in the procedure's transaction, so a failing update rolls back the new
        // row as well.
        db::Statement u(tr, "update ZOLT$BOXES set FIO=:FIO, EMAIL=:EMAIL, ORG=:ORG, SERVERINI=:SERVERINI where id = " +
                                std::to_string(id));
        u.SetText("FIO", FIO).SetText("EMAIL", EMAIL).SetText("ORG", ORG).SetText("SERVERINI", encrypted);
        u.Execute();
        tr.Commit();
        return id;
    } catch (const std::exception& e) {
        // The transaction rolls back as it goes out of scope.
        errorText = e.what();
        return 0;
    }
}

TBoxProperties TBoxProperties::Load(db::Connection& database, int64_t boxId, const ServerIniCipher& cipher) {
    db::Transaction tr(database);
    db::Statement q(tr, "select * from ZOLT$BOXES where id = :ID");
    q.SetInt("ID", boxId);
    q.Execute();
    TBoxProperties p;
    std::string stored;
    if (!q.Eof()) {
        p.Caption = q.Field("CAPTION").AsText();
        p.Fio = q.Field("FIO").AsText();
        p.Email = q.Field("EMAIL").AsText();
        p.Org = q.Field("ORG").AsText();
        p.Signature = q.Field("SIGNATURE").AsText();
        stored = q.Field("SERVERINI").AsText();
    }
    // This runs even when no row was found, so an unknown id yields whatever FromStored makes of
    // empty text.
    p.Server = TServerSettings::FromStored(stored, cipher);
    q.Close();
    tr.Commit();
    return p;
}

void TBoxProperties::Save(db::Connection& database, int64_t boxId, const ServerIniCipher& cipher) const {
    db::Transaction tr(database);
    db::Statement u(tr,
                    "update ZOLT$BOXES set CAPTION=:CAPTION ,FIO=:FIO, EMAIL=:EMAIL, ORG=:ORG, SIGNATURE=:SIGNATURE, "
                    "SERVERINI=:SERVERINI where ID = :ID");
    u.SetText("CAPTION", Caption).SetText("FIO", Fio).SetText("EMAIL", Email).SetText("ORG", Org);
    u.SetText("SIGNATURE", Signature).SetText("SERVERINI", EncryptText(Server.Render(), cipher)).SetInt("ID", boxId);
    u.Execute();
    tr.Commit();
}

int64_t CreateMailbox(db::Connection& database, const TBoxProperties& box, int64_t userId,
                      const ServerIniCipher& cipher) {
    TMailBox created(database, cipher);
    created.CAPTION = box.Caption;
    created.FIO = box.Fio;
    created.EMAIL = box.Email;
    created.ORG = box.Org;
    created.USER_ID = userId;
    // The new row first gets RenderForNewBox's text; Save below replaces it with Server.Render().
    created.SERVERINI = box.Server.RenderForNewBox();
    std::string error;
    const int64_t id = created.CreateBox(error);
    if (id == 0) throw Error(error);
    // CreateBox has already committed, so if Save throws, the mailbox stays with the values
    // CreateBox wrote.
    box.Save(database, id, cipher);
    return id;
}

}  // namespace qb
