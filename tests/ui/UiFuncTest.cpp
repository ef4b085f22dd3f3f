/*
 * Checks the UI helpers against Qt widgets: message boxes built from flag words, the tree row
 * height and focus helpers, TAppForm's free-on-close switch with a kept OnClose handler, and
 * TApplication's reporting of errors thrown in queued handlers. Each test builds its own widgets,
 * except the last, which needs the process's QCoreApplication to be a TApplication and borrows its
 * OnError handler. Windows are shown, and deferred deletes or posted events are run by hand, so
 * each result can be checked right after the call that causes it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTreeWidget>

#include "text/Cp1251.h"
#include "text/Error.h"
#include "ui/base/AppForm.h"
#include "ui/Application.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"

namespace qb::ui {
namespace {

// Each case pairs a flag word with the icon it must give and with every button it must show, each
// with the result code a click on it must return.
TEST(MessageBoxTest, FlagsGiveButtonsIconAndResultCodes) {
    const struct {
        unsigned flags;
        QMessageBox::Icon icon;
        std::vector<std::pair<QMessageBox::StandardButton, int>> buttons;
    } cases[] = {
        {kMbOk | kMbIconError, QMessageBox::Critical, {{QMessageBox::Ok, kIdOk}}},
        {kMbOkCancel | kMbIconWarning, QMessageBox::Warning, {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}}},
        {kMbYesNo | kMbIconQuestion, QMessageBox::Question, {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}}},
        {kMbYesNoCancel | kMbIconInformation,
         QMessageBox::Information,
         {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}, {QMessageBox::Cancel, kIdCancel}}},
        {kMbAbortRetryIgnore,
         QMessageBox::NoIcon,
         {{QMessageBox::Abort, kIdAbort}, {QMessageBox::Retry, kIdRetry}, {QMessageBox::Ignore, kIdIgnore}}},
        {kMbRetryCancel, QMessageBox::NoIcon, {{QMessageBox::Retry, kIdRetry}, {QMessageBox::Cancel, kIdCancel}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // A fresh box for each button, because a click answers the box and one box can't be
        // answered twice.
        for (const auto& [button, code] : c.buttons) {
            auto box = BuildMessageBox(W("Текст"), W("Внимание"), c.flags);
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->windowTitle(), U("Внимание"));
            EXPECT_EQ(box->text(), U("Текст"));
            // The box holds exactly the listed buttons and no others.
            EXPECT_EQ(box->buttons().size(), qsizetype(c.buttons.size()));
            ASSERT_NE(box->button(button), nullptr);
            // open() shows the box without a blocking exec(), so the click on the next line can
            // answer it on this thread.
            box->open();
            box->button(button)->click();
            // The clicked standard button maps back to its code. For example, Retry in a
            // kMbRetryCancel box gives kIdRetry.
            EXPECT_EQ(MessageBoxResultOf(*box), code);
        }
    }
}

TEST(UiHelpersTest, TreeItemHeightAndFocusOnUnfocusableControls) {
    QTreeWidget tree;
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("a")}));
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("b")}));
    // The height is checked after show(), once the view has laid out its rows, and on the second
    // row rather than only the first.
    SetTreeItemHeight(&tree, 27);
    tree.show();
    EXPECT_EQ(tree.visualItemRect(tree.topLevelItem(1)).height(), 27);

    // TrySetFocus must accept null, an edit that was never shown and a disabled edit without
    // failing. Only the disabled one is checked for having no focus.
    TrySetFocus(nullptr);
    QLineEdit hidden;
    TrySetFocus(&hidden);
    QLineEdit disabled;
    disabled.setEnabled(false);
    disabled.show();
    TrySetFocus(&disabled);
    EXPECT_FALSE(disabled.hasFocus());
}

TEST(AppFormTest, FreeOnCloseRunsTheKeptHandlerThenFreesTheWindow) {
    // The QPointer turns null once the form is deleted, which is how the end of the test sees that
    // it was freed.
    QPointer<TAppForm> form = new TAppForm;
    int keptCalls = 0;
    form->OnClose = [&](TAppForm::CloseAction&) { ++keptCalls; };
    form->SetFreeOnClose(true);
    form->SetFreeOnClose(true);  // a second time keeps the first handler
    form->show();
    EXPECT_TRUE(form->isWindow());
    form->close();
    // Deletion after close() is deferred. Sending the posted DeferredDelete events runs it now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // One call shows that the second SetFreeOnClose(true) did not wrap the kept handler twice.
    EXPECT_EQ(keptCalls, 1);
    EXPECT_TRUE(form.isNull());
}

TEST(AppFormTest, SwitchingFreeOnCloseOffPutsTheKeptHandlerBack) {
    TAppForm form;
    int keptCalls = 0;
    form.OnClose = [&](TAppForm::CloseAction& action) {
        ++keptCalls;
        // Setting the action to None refuses the close. A form still visible after close() shows
        // that the kept handler, not a freeing one, is in place after SetFreeOnClose(false).
        action = TAppForm::CloseAction::None;
    };
    form.SetFreeOnClose(true);
    form.SetFreeOnClose(false);
    form.show();
    form.close();  // the kept handler refuses to close
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(keptCalls, 1);
    EXPECT_TRUE(form.isVisible());
}

}  // namespace
}  // namespace qb::ui

namespace qb::ui {
namespace {

// An error thrown by an event handler reaches the error report, and the loop goes on.
TEST(ApplicationTest, AnErrorInAnEventHandlerIsReportedAndTheLoopGoesOn) {
    auto* app = qobject_cast<TApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    std::vector<std::string> reported;
    // The application's handler is saved and put back before the checks, so later tests get the
    // normal error report.
    const auto kept = app->OnError;
    app->OnError = [&](const std::string& text) { reported.push_back(text); };
    QObject target;
    // Two queued calls on one target, both run by the single processEvents(). If `after` is true,
    // the throw in the first did not stop the second.
    QMetaObject::invokeMethod(&target, [] { throw qb::Error(W("Нет соединения")); }, Qt::QueuedConnection);
    bool after = false;
    QMetaObject::invokeMethod(&target, [&] { after = true; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    app->OnError = kept;
    // The reported text is exactly the text given to qb::Error.
    EXPECT_EQ(reported, std::vector<std::string>{W("Нет соединения")});
    EXPECT_TRUE(after);
}

}  // namespace
}  // namespace qb::ui
