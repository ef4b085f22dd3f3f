#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "mail/FoldersData.h"
#include "shell/Dm.h"
#include "support/MailRows.h"
#include "support/ui/UiTestSupport.h"
#include "ui/MainForm.h"
#include "ui/boxes/FrmDispatch.h"
#include "ui/mail/FolderTree.h"
#include "ui/mail/FolderTreeModel.h"
#include "ui/mail/FrameMail.h"

namespace qb::ui {
namespace {

// The main window gives the frame its dispatcher: "Диспетчер писем" opens it modally for
// the mailbox of the node the menu was opened on, listing through the frame's client.
// The mailbox names no server, so the listing ends at once without rows.
TEST(DispatcherHookTest, TheFrameOpensTheDispatcherForTheMenusMailbox) {
    test::UiFolder folder;
    folder.WriteOptions("[Program]\nAutoChekMails=0\n");
    folder.AddStore();
    Tdm dm(folder.options);
    TmainForm form(dm, test::UniqueInstanceName());
    TframeMail& frame = form.Frame();
    test::AddBox(dm.db, "Первый");
    const std::int64_t box = test::AddBox(dm.db, "Второй");
    frame.BuildTree();
    frame.Tree().setCurrentIndex(frame.Tree().Model().FindFolder(test::FolderOf(dm.db, box, mail::kFolderInbox)));

    TfrmDispatch* shown = nullptr;
    std::int64_t listedBox = 0;
    QTimer::singleShot(0, &form, [&] {
        shown = qobject_cast<TfrmDispatch*>(QApplication::activeModalWidget());
        if (!shown) return;
        test::ProcessEventsUntil([&] { return !shown->Listing(); });
        listedBox = frame.Client.BoxId;
        shown->reject();
    });
    frame.ShowDispatcher();
    ASSERT_EQ(shown, &form.DispatchDialog());
    EXPECT_EQ(listedBox, box);
    EXPECT_TRUE(shown->Rows().empty());
    EXPECT_FALSE(shown->isVisible());
    // The listing's last status line is still waiting for the UI thread here: the window
    // must close without a hang.
}

}  // namespace
}  // namespace qb::ui
