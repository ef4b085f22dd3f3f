/*
 * Fills the mail frame's hooks with lambdas. The four composer hooks hand off to TframeMessage's
 * static openers, and the two mailbox hooks run a stack dialog modally over the frame's window.
 */
#include "ui/MailWindows.h"

#include "transport/MailClient.h"
#include "ui/boxes/FrmMailBoxParams.h"
#include "ui/boxes/WizardNewMailBox.h"
#include "ui/mail/FrameMail.h"
#include "ui/mail/FrameMessage.h"

namespace qb::ui {

void ConnectMailWindows(TframeMail& frame) {
    TMailHooks& hooks = frame.Hooks;
    hooks.OpenNew = [](TMailClient& client, db::Connection& db) { TframeMessage::OpenNew(client, db); };
    hooks.OpenAnswer = [](TMailClient& client, db::Connection& db, std::int64_t id) {
        TframeMessage::OpenAnswer(client, db, id);
    };
    hooks.OpenForward = [](TMailClient& client, db::Connection& db, std::int64_t id) {
        TframeMessage::OpenForward(client, db, id);
    };
    hooks.OpenEdit = [](TMailClient& client, db::Connection& db, std::int64_t id) {
        TframeMessage::OpenEdit(client, db, id);
    };
    // Captures the frame by reference. The hook is stored in the frame, so it can't outlive it.
    hooks.CreateBox = [&frame](std::int64_t userId, db::Connection& db) -> std::int64_t {
        TfrmWizardNewMailBox wizard(frame.window());
        wizard.SetUserID(userId);
        wizard.SetDataBase(&db);
        // Cipher and CA file are read from the client at each call, not when the hook is set.
        wizard.SetTransport(frame.Client.Cipher, frame.Client.TlsCaFile);
        // Returns the new mailbox id only when the wizard is accepted, and 0 on cancel.
        return wizard.exec() == QDialog::Accepted ? wizard.NewBoxID() : 0;
    };
    hooks.ShowBoxParams = [&frame](std::int64_t boxId, db::Connection& db) {
        TfrmMailBoxParams dialog(frame.window());
        dialog.SetBoxID(boxId);
        dialog.SetDataBase(&db);
        dialog.SetTransport(frame.Client.Cipher, frame.Client.TlsCaFile);
        dialog.exec();
    };
}

}  // namespace qb::ui
