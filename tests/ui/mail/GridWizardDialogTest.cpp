// The grid layout wizard of the message list: what it changes reaches the grid and
// settings.ini; a cancel changes nothing; "По умолчанию" puts the built grid back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <functional>

#include "mail/GridLayout.h"
#include "support/TestStore.h"
#include "ui/base/QtText.h"
#include "ui/mail/FrmGridWizard.h"
#include "ui/mail/MessageList.h"
#include "ui/mail/MessageListModel.h"

namespace qb::ui {
namespace {

using mail::kColFromEmail;
using mail::kColSubj;
using mail::kColUserID;

// Shows a message list pane whose layout is saved to a fresh settings.ini, and reads its
// horizontal header after each wizard closes.
class GridWizardDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        pane.SetLayoutPath(ini);
        pane.resize(900, 300);
        pane.show();
    }
    // Opens the wizard, lets `act` work on it, and waits for it to close.
    void withWizard(const std::function<void(TfrmGridWizard&)>& act) {
        // ShowLayoutWizard blocks in the wizard's own loop, so the work is queued on a zero timer
        // and runs once the wizard is the active modal widget. act must close the wizard, or
        // ShowLayoutWizard never returns.
        bool reached = false;
        QTimer::singleShot(0, &pane, [&] {
            auto* wizard = qobject_cast<TfrmGridWizard*>(QApplication::activeModalWidget());
            if (!wizard) return;
            reached = true;
            act(*wizard);
        });
        pane.ShowLayoutWizard();
        ASSERT_TRUE(reached);
    }
    // Finds a column's row by its caption, so it follows the rows as they move; -1 when no row has
    // it.
    static int rowOf(TfrmGridWizard& w, int column) {
        const QTableWidget& list = w.ColumnList();
        for (int r = 0; r < list.rowCount(); ++r)
            if (list.item(r, 0)->text() == U(MessageColumnInfo(column).caption)) return r;
        return -1;
    }
    static void check(TfrmGridWizard& w, int column, bool on) {
        w.ColumnList().item(rowOf(w, column), 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    const std::string ini = test::NewTempFolder("gridwizard") + "/settings.ini";
    TMessageListPane pane;
    // Declared after pane so the pane exists before its header is taken.
    QHeaderView* header = pane.horizontalHeader();
};

TEST_F(GridWizardDialogTest, ChangesReachTheGridAndSettingsAndTheDefaultsComeBack) {
    // Recorded first, because one Up click should move the subject one place to the left.
    const int subjAt = header->visualIndex(kColSubj);
    withWizard([&](TfrmGridWizard& w) {
        EXPECT_EQ(w.ColumnList().rowCount(), mail::kMessageColumnCount);
        w.ColumnList().selectRow(rowOf(w, kColSubj));
        w.UpButton().click();
        w.WidthBox().setValue(321);
        check(w, kColFromEmail, false);
        check(w, kColUserID, true);
        w.accept();
    });
    EXPECT_EQ(header->visualIndex(kColSubj), subjAt - 1);
    EXPECT_EQ(header->sectionSize(kColSubj), 321);
    EXPECT_TRUE(header->isSectionHidden(kColFromEmail));
    EXPECT_FALSE(header->isSectionHidden(kColUserID));

    mail::TGridLayout saved;
    // saved is filled with one entry per column, all visible, before the saved layout is loaded
    // into it.
    for (int c = 0; c < mail::kMessageColumnCount; ++c)
        saved.columns.push_back({mail::MessageColumnName(c), "", 0, 0, true, mail::kSortNone, "", ""});
    ASSERT_TRUE(mail::LoadGridLayout(ini, "mails", saved));
    // The width and position set in the wizard were written to settings.ini.
    EXPECT_EQ(saved.columns[kColSubj].width, 321);
    EXPECT_EQ(saved.columns[kColSubj].index, subjAt - 1);
    EXPECT_FALSE(saved.columns[kColFromEmail].visible);
    EXPECT_TRUE(saved.columns[kColUserID].visible);

    // Unchecking every column leaves the last one shown; the cancel keeps the grid as it was.
    withWizard([&](TfrmGridWizard& w) {
        for (int r = 0; r < w.ColumnList().rowCount(); ++r)
            w.ColumnList().item(r, 0)->setCheckState(Qt::Unchecked);
        int shown = 0;
        for (int r = 0; r < w.ColumnList().rowCount(); ++r)
            shown += w.ColumnList().item(r, 0)->checkState() == Qt::Checked ? 1 : 0;
        EXPECT_EQ(shown, 1);
        w.reject();
    });
    // The reject left the subject column shown, though the wizard had every row unchecked.
    EXPECT_FALSE(header->isSectionHidden(kColSubj));

    withWizard([&](TfrmGridWizard& w) {
        w.DefaultsButton().click();
        // After the defaults, the subject row is back at the position given by its column number.
        EXPECT_EQ(rowOf(w, kColSubj), kColSubj);
        w.accept();
    });
    EXPECT_EQ(header->visualIndex(kColSubj), kColSubj);
    EXPECT_EQ(header->sectionSize(kColSubj), MessageColumnInfo(kColSubj).width);
    EXPECT_FALSE(header->isSectionHidden(kColFromEmail));
    // UserID, shown by the first wizard, is hidden again once the defaults are applied.
    EXPECT_TRUE(header->isSectionHidden(kColUserID));
}

}  // namespace
}  // namespace qb::ui
