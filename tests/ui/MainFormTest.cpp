/*
 * Tests for the main window TmainForm, built over a Tdm that reads an options file in a test
 * folder. start() writes the options, adds a store, and then builds the Tdm and the form over it,
 * in that order. Tests that loop over cases destroy the form before its Tdm on each pass. They
 * check the caption made from the version, the window size, opening the store or failing to, the
 * timer for mail checks, and how the tray options govern minimising, closing, exiting and the
 * icon. Further tests cover balloons for a store upgrade and for new mail, a later copy of the
 * program signalling the first, and the frame hook that opens the rules dialog.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include <thread>
#include <vector>

#include "support/ui/UiTestSupport.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "shell/Dm.h"
#include "store/Store.h"
#include "support/TestStore.h"
#include "ui/mail/FrameMail.h"
#include "ui/MainForm.h"
#include "ui/base/QtText.h"
#include "ui/SingleInstance.h"
#include "ui/TrayIcon.h"
#include "ui/rules/FrameFilters.h"
#include "ui/rules/FrmFilters.h"
#include "support/MailRows.h"

namespace qb::ui {
namespace {

// MainCaption keeps the first three dot-separated numbers, drops any beyond them and shows a
// missing one as -1: "3.1" gives "3.1.-1", "" gives "-1.-1.-1".
TEST(MainCaptionTest, TakesTheFirstThreeNumbersOfTheVersion) {
    const struct {
        const char* version;
        const char* caption;
    } cases[] = {
        {"1.0.0", "Quillbay :: 1.0.0"},
        {"2.5.13.7", "Quillbay :: 2.5.13"},
        {"3.1", "Quillbay :: 3.1.-1"},
        {"4", "Quillbay :: 4.-1.-1"},
        {"", "Quillbay :: -1.-1.-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(MainCaption(c.version).toStdString(), c.caption) << c.version;
}

// A main window over its own options.ini and a fresh store.
class MainFormTest : public ::testing::Test {
protected:
    // The options must be on disk and the store added before Tdm reads them; the form is then
    // built over that dm.
    void start(const std::string& options) {
        folder.WriteOptions(options);
        folder.AddStore();
        dm = std::make_unique<Tdm>(folder.options);
        form = std::make_unique<TmainForm>(*dm, test::UniqueInstanceName());
    }
    // The tray menu is found as a direct child named advPop, so menus of nested widgets are not
    // picked up.
    QMenu* trayMenu() { return form->findChild<QMenu*>(QStringLiteral("advPop"), Qt::FindDirectChildrenOnly); }

    test::UiFolder folder;
    std::unique_ptr<Tdm> dm;
    // Declared after dm, so the form is destroyed before the Tdm it refers to.
    std::unique_ptr<TmainForm> form;
};

TEST_F(MainFormTest, StartsWithCaptionSizeOpenStoreAndCheckTimerFromTheOptions) {
    // AutoCheckMinutes=0 counts the interval in seconds, so 30 gives a timer of 30000 ms.
    start("[Program]\nAutoChekMails=1\nAutoCheckMinutes=0\nAutoCheckInterval=30\n");
    EXPECT_EQ(form->windowTitle(), MainCaption(QB_VERSION_STRING));
    EXPECT_EQ(form->size(), QSize(1124, 627));
    EXPECT_TRUE(form->StoreError().empty()) << form->StoreError();
    EXPECT_EQ(form->Frame().DataBase(), &dm->db);
    EXPECT_TRUE(dm->db.IsOpen());
    // With an open store the frame's user id is 0; without one it is -1, as the next test shows.
    EXPECT_EQ(form->Frame().UserID(), 0);
    EXPECT_TRUE(form->Frame().AutoRecieve().isActive());
    EXPECT_EQ(form->Frame().AutoRecieve().interval(), 30000);
}

TEST_F(MainFormTest, CheckTimerTable) {
    const struct {
        const char* options;
        bool active;
        int interval;
    } cases[] = {
        {"", true, 3 * 60000},  // no options at all: every 3 minutes
        {"[Program]\nAutoChekMails=0\n", false, 3 * 60000},
        {"[Program]\nAutoCheckInterval=0\n", false, 0},
        {"[Program]\nAutoCheckInterval=5\nAutoCheckMinutes=1\n", true, 5 * 60000},
    };
    for (const auto& c : cases) {
        start(c.options);
        EXPECT_EQ(form->Frame().AutoRecieve().isActive(), c.active) << c.options;
        EXPECT_EQ(form->Frame().AutoRecieve().interval(), c.interval) << c.options;
        // The form goes before its dm, and the next start() builds both afresh.
        form.reset();
        dm.reset();
    }
}

TEST_F(MainFormTest, AStoreThatCannotBeOpenedLeavesAnEmptyFrame) {
    // No store is added and the database lies in a folder that does not exist, so opening it
    // fails.
    folder.WriteOptions("[Store]\nDatabase=" + folder.dir + "/missing/ZOLT.FDB\n[Program]\nAutoChekMails=0\n");
    dm = std::make_unique<Tdm>(folder.options);
    form = std::make_unique<TmainForm>(*dm, test::UniqueInstanceName());
    EXPECT_FALSE(form->StoreError().empty());
    EXPECT_EQ(form->windowTitle(), MainCaption(QB_VERSION_STRING));
    EXPECT_EQ(form->Frame().DataBase(), nullptr);
    EXPECT_EQ(form->Frame().UserID(), -1);
    // Without a store there is nothing to receive into: the check never ticks.
    EXPECT_FALSE(form->Frame().AutoRecieve().isActive());
}

TEST_F(MainFormTest, TrayMenuHasSettingsAndExit) {
    start("");
    QMenu* menu = trayMenu();
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    // Three entries: settings, a separator and exit, whose index 2 is used below.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), U("Настройки"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), U("Выйти"));
}

// For each of the three tray options: whether the icon shows at start, what minimising
// and the close button do, and what "Выйти" and restoring do.
TEST_F(MainFormTest, TrayOptionsTable) {
    const struct {
        const char* name;
        const char* options;
        bool iconAtStart;
        bool minimiseHides;
        bool closeHides;
    } cases[] = {
        {"all off", "", false, false, false},
        {"always show", "[Icon]\nAlwaysShowIcon=1\n", true, false, false},
        {"minimize to tray", "[Icon]\nMinimizeToTray=1\n", false, true, false},
        {"minimize on close", "[Icon]\nMinimizeOnClose=1\n", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.options);
        int closed = 0;
        // Counts the closed signal; hiding to the tray must not emit it.
        QObject::connect(form.get(), &TmainForm::closed, [&] { ++closed; });
        TTrayIcon& tray = form->Tray();
        form->show();
        EXPECT_EQ(tray.Visible(), c.iconAtStart);

        form->showMinimized();
        // Lets the form handle the minimise before its visibility and the icon are checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(form->isVisible(), !c.minimiseHides);
        EXPECT_EQ(tray.Visible(), c.iconAtStart || c.minimiseHides);
        if (c.minimiseHides) {
            // Restoring from the tray shows the window un-minimised and hides the icon again
            // unless AlwaysShowIcon is on.
            form->ShowFromOtherCopy();
            EXPECT_TRUE(form->isVisible());
            EXPECT_FALSE(form->isMinimized());
            EXPECT_EQ(tray.Visible(), c.iconAtStart);
        } else {
            form->showNormal();
        }

        form->close();
        EXPECT_EQ(form->isVisible(), false);
        // Closing always hides the window, but closed is emitted only when the close is not turned
        // into hiding to the tray.
        EXPECT_EQ(closed, c.closeHides ? 0 : 1);
        EXPECT_EQ(tray.Visible(), c.iconAtStart || c.closeHides);
        if (c.closeHides) {
            // "Выйти" of the tray menu is never turned into hiding.
            trayMenu()->actions()[2]->trigger();
            EXPECT_EQ(closed, 1);
        }
        form.reset();
        dm.reset();
    }
}

TEST_F(MainFormTest, ADoubleClickOnTheIconTogglesTheWindow) {
    start("[Icon]\nMinimizeToTray=1\n");
    TTrayIcon& tray = form->Tray();
    form->show();
    // A double click hides the window and a single Trigger leaves it as it is; with AlwaysShowIcon
    // off the icon shows only while the window is hidden.
    tray.IconActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(tray.Visible());  // the hidden program stays reachable
    tray.IconActivated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(form->isVisible());
    tray.IconActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(tray.Visible());
}

// An older store gets its missing rule column at the first start, which says so in a
// balloon; the next start has nothing to say.
TEST_F(MainFormTest, TheStoreUpgradeIsAnnouncedInABalloonOnce) {
    const db::ConnectionParams params = test::NewStoreParams();
    store::CreateStore(params);
    {
        // Scoped so this connection is closed before Tdm opens the same database.
        db::Connection old;
        old.Open(params);
        // Takes the fresh store back to an older layout: the BOXES trigger and the FILTERTREE2
        // procedure get empty bodies, and the index and the BOX_ID column of ZOLT$FILTERS are
        // dropped, each statement committed on its own.
        for (const char* ddl : {"ALTER TRIGGER ZOLT$BOXES_BD AS BEGIN END",
                                "ALTER PROCEDURE ZOLT$PR_FILTERTREE2 (BOX_ID INTEGER) RETURNS (ID INTEGER, "
                                "CAPTION VARCHAR(255), PARENT_ID INTEGER, STATUS INTEGER) AS BEGIN END",
                                "DROP INDEX IX_ZOLT$FILTERS_BOX", "ALTER TABLE ZOLT$FILTERS DROP BOX_ID"}) {
            db::Transaction tr(old);
            db::ExecuteImmediate(tr, ddl);
            tr.Commit();
        }
    }
    // AlwaysShowIcon makes the tray icon visible, and the balloon is read back from it.
    folder.WriteOptions("[Icon]\nAlwaysShowIcon=1\n[Store]\nDatabase=" + params.database + "\n");
    // Two starts over the same file: the first adds the column and announces it, and the second
    // finds nothing to add.
    for (bool first : {true, false}) {
        dm = std::make_unique<Tdm>(folder.options);
        form = std::make_unique<TmainForm>(*dm, test::UniqueInstanceName());
        ASSERT_TRUE(form->StoreError().empty()) << form->StoreError();
        // Lets queued events run so the balloon is shown before it is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(form->Tray().LastBalloon().title, first ? U("Обновление") : QString());
        EXPECT_EQ(form->Tray().LastBalloon().text,
                  first ? U("Обновление структуры, фильтры сообщений нужно перенастроить") : QString());
        form.reset();
        dm.reset();
    }
}

TEST_F(MainFormTest, NewMailWhileHiddenAnimatesAndShowsABalloonUntilShown) {
    start("[Icon]\nMinimizeOnClose=1\n[Program]\nAnimateMails=1\n");
    TTrayIcon& tray = form->Tray();
    form->show();
    form->close();  // hidden to the tray
    ASSERT_FALSE(form->isVisible());

    // The worker does not wait for the window; the animation and the balloon only come once the UI
    // thread pumps events.
    std::thread worker([&] { form->Frame().Client.NotifyNewMail(4); });  // as the receive job requests it
    worker.join();  // the worker did not wait for the window
    EXPECT_FALSE(tray.Animating());
    test::ProcessEventsUntil([&] { return tray.Animating(); });
    EXPECT_EQ(tray.LastBalloon().title, U("Новые сообщения"));
    EXPECT_EQ(tray.LastBalloon().text, U("Получено писем: 4"));
    EXPECT_EQ(tray.LastBalloon().seconds, 2);

    // Starting at 0, 24 steps run up to 10, back down to 0 and up again to 4.
    std::vector<int> frames{tray.CurrentFrame()};
    for (int i = 0; i < 24; ++i) {
        tray.NextFrame();
        frames.push_back(tray.CurrentFrame());
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4}));

    // Showing the window again stops the animation.
    form->ShowFromOtherCopy();
    EXPECT_FALSE(tray.Animating());
}

TEST_F(MainFormTest, NewMailWhileVisibleOrWithoutTheOptionDoesNothing) {
    // One case has animation on but the window visible; the other hides to the tray with animation
    // off. Neither animates or shows a balloon.
    for (const char* options : {"[Program]\nAnimateMails=1\n", "[Icon]\nMinimizeOnClose=1\n"}) {
        start(options);
        form->show();
        // Closes only in the case where closing hides to the tray.
        if (form->Tray().CloseToTray) form->close();
        form->NotifyNewMail(1);
        QCoreApplication::processEvents();
        EXPECT_FALSE(form->Tray().Animating()) << options;
        EXPECT_TRUE(form->Tray().LastBalloon().text.isEmpty()) << options;
        form.reset();
        dm.reset();
    }
}

TEST_F(MainFormTest, TheStoreUpgradeNoticeIsABalloon) {
    start("[Icon]\nAlwaysShowIcon=1\n");
    form->ShowNotice("title", "text");
    EXPECT_EQ(form->Tray().LastBalloon().title, QStringLiteral("title"));
    EXPECT_EQ(form->Tray().LastBalloon().seconds, 2);
}

// A later copy reaches the first through the socket: the first comes back from the tray
// when the caption is its own, and stays hidden for a copy of another version.
TEST_F(MainFormTest, ALaterCopyBringsTheFirstBackFromTheTray) {
    folder.WriteOptions("[Icon]\nMinimizeOnClose=1\n");
    folder.AddStore();
    dm = std::make_unique<Tdm>(folder.options);
    const QString name = test::UniqueInstanceName();
    form = std::make_unique<TmainForm>(*dm, name);
    ASSERT_FALSE(form->AnotherCopyRunning());
    form->show();
    form->close();
    ASSERT_FALSE(form->isVisible());

    // A copy with another caption still reaches the first over the socket, but the first stays
    // hidden; only the matching caption below brings it back.
    TSingleInstance otherVersion(name);
    EXPECT_TRUE(otherVersion.SignalOtherCopy(QStringLiteral("Quillbay :: 0.0.1")));
    TSingleInstance sameVersion(name);
    EXPECT_TRUE(sameVersion.SignalOtherCopy(form->windowTitle()));
    test::ProcessEventsUntil([&] { return form->isVisible(); });
    EXPECT_TRUE(form->isVisible());

    // A second full window under the same name finds the first running and shows no tray icon.
    Tdm secondDm(folder.options);
    TmainForm second(secondDm, name);
    EXPECT_TRUE(second.AnotherCopyRunning());
    EXPECT_FALSE(second.Tray().Visible());
}

TEST_F(MainFormTest, SeveralCopiesRunWhenAllowed) {
    // With FewCopyesOfProgram=1 neither copy reports another running, though both use the same
    // name.
    folder.WriteOptions("[Program]\nFewCopyesOfProgram=1\n");
    folder.AddStore();
    const QString name = test::UniqueInstanceName();
    Tdm dm1(folder.options), dm2(folder.options);
    TmainForm first(dm1, name), second(dm2, name);
    EXPECT_FALSE(first.AnotherCopyRunning());
    EXPECT_FALSE(second.AnotherCopyRunning());
}

// The mail frame's "Настройка сортировщика" opens the rules dialog for its mailbox,
// without modality, over the main window; a second use fills the same dialog anew.
TEST_F(MainFormTest, TheFrameOpensTheRulesDialogForAMailbox) {
    start("[Program]\nAutoChekMails=0\n");
    const std::int64_t box = test::AddBox(dm->db, "Правила " + test::UniqueInstanceName().toStdString());
    ASSERT_TRUE(form->Frame().Hooks.ShowFilters);
    // Opens the rules dialog as a non-modal child of the main window, with the given box selected;
    // a second call after reject shows the same dialog again.
    form->Frame().Hooks.ShowFilters(0, box, dm->db);
    TfrmFilters& dialog = form->FiltersDialog();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.parentWidget(), form.get());
    EXPECT_EQ(dialog.frameFilters->SelectedBoxID(), box);
    dialog.reject();
    form->Frame().Hooks.ShowFilters(0, box, dm->db);
    EXPECT_EQ(&form->FiltersDialog(), &dialog);
    EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
}  // namespace qb::ui
