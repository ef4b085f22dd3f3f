/*
 * Gives the rules dialog tests a real database store and helpers around it. One connection is
 * created lazily and shared by every test in the process, while SetUp makes a new mailbox for each
 * test and looks up its folder of type 1, kept as inbox. The store helpers each open their own
 * transaction, so every read is a separate query against the store. The row helpers walk the
 * dialog's two-level tree: top-level rows are groups carrying a negated folder ID, and rule rows
 * are their children. Tests call OpenDialog before using Frame, Tree or the row helpers.
 */
#pragma once
// The rules dialog over a real store: one store per test process, a mailbox of its own
// per test, and helpers that read the store back and click the dialog's rows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "rules/FilterRows.h"
#include "store/Store.h"
#include "support/TestStore.h"
#include "support/ui/MessageBoxes.h"
#include "support/ui/ModalAnswer.h"
#include "text/Cp1251.h"
#include "ui/rules/FrameFilters.h"
#include "ui/rules/FrmFilters.h"

namespace qb::test {

// The static is built on first call and lives until the process ends, so every test in the process
// shares one store and one connection.
inline db::Connection& SharedStore() {
    static db::Connection connection = [] {
        const db::ConnectionParams params = NewStoreParams();
        store::CreateStore(params);
        return db::Connection(params);
    }();
    return connection;
}

class RulesUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        box = NewBox();
        inbox = Scalar("select id from ZOLT$FOLDERS where folder_type = 1 and box_id = " + std::to_string(box));
    }

    void TearDown() override { ForgetModalAnswers(); }

    // The caption joins the process ID and an atomic counter, so each box gets a distinct caption
    // within the store and across processes.
    static std::int64_t NewBox() {
        static std::atomic<int> counter{0};
        db::Transaction tr(SharedStore());
        db::Statement q(tr, "select id from ZOLT$PR_CREATEBOX(:caption, 0)");
        q.SetText("caption", W("Почта ") + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        q.Execute();
        const auto id = q.Field("ID").AsInt64();
        q.Close();
        tr.Commit();
        return id;
    }
    std::int64_t AddFolder(std::int64_t parent, const std::string& caption) {
        db::Transaction tr(SharedStore());
        db::Statement q(tr, "insert into ZOLT$FOLDERS (PARENT_ID, CAPTION, SORTING) values (:p, :c, 9) returning ID");
        q.SetInt("p", parent).SetText("c", caption);
        q.Execute();
        const auto id = q.Field("ID").AsInt64();
        tr.Commit();
        return id;
    }
    static std::int64_t Scalar(const std::string& sql) {
        db::Transaction tr(SharedStore());
        db::Statement q(tr, sql);
        q.Execute();
        // Returns -1 when the query yields no row; tests use this to tell that a rule was deleted.
        return q.Eof() ? -1 : q.Field(0u).AsInt64();
    }
    static std::string Text(const std::string& sql) {
        db::Transaction tr(SharedStore());
        db::Statement q(tr, sql);
        q.Execute();
        return q.Eof() ? std::string("<none>") : q.Field(0u).AsText();
    }
    static std::string RuleText(std::int32_t id, const char* column) {
        // The column name and ID are pasted into the SQL text; callers pass fixed column names.
        return Text(std::string("select ") + column + " from ZOLT$FILTERS where id = " + std::to_string(id));
    }
    static std::int64_t RuleValue(std::int32_t id, const char* column) {
        return Scalar(std::string("select ") + column + " from ZOLT$FILTERS where id = " + std::to_string(id));
    }

    // The dialog, shown and active, over the test's mailbox.
    ui::TfrmFilters& OpenDialog(std::int64_t boxId = 0) {
        // A boxId of 0 means the test's own mailbox.
        dialog.Init(&SharedStore(), 0, boxId ? boxId : box);
        dialog.show();
        // The dialog is made the active window and the helper waits for it, so focus checks and
        // key clicks reach its widgets.
        QApplication::setActiveWindow(&dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        return dialog;
    }
    ui::TframeFilters& Frame() { return *dialog.frameFilters; }
    QTreeWidget* Tree() { return dialog.frameFilters->treeFilter; }

    QTreeWidgetItem* GroupRow(std::int64_t folder) {
        for (int i = 0; i < Tree()->topLevelItemCount(); ++i)
            if (ui::TframeFilters::RowData(Tree()->topLevelItem(i)).ID == -folder) return Tree()->topLevelItem(i);
        return nullptr;
    }
    QTreeWidgetItem* RuleRow(std::int32_t id) {
        for (int g = 0; g < Tree()->topLevelItemCount(); ++g)
            for (int r = 0; r < Tree()->topLevelItem(g)->childCount(); ++r)
                if (ui::TframeFilters::RowData(Tree()->topLevelItem(g)->child(r)).ID == id)
                    return Tree()->topLevelItem(g)->child(r);
        return nullptr;
    }
    // A mouse click on a cell of the rule tree.
    void ClickRow(QTreeWidgetItem* row, int column = 0) {
        Tree()->scrollToItem(row);
        const QRect r = Tree()->visualItemRect(row);
        // The x is the centre of the column's header section in viewport coordinates; scrollToItem
        // comes first so the row's rect is on screen.
        const int x = Tree()->header()->sectionViewportPosition(column) + Tree()->header()->sectionSize(column) / 2;
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, QPoint(x, r.center().y()));
    }

    std::int64_t box = 0;
    std::int64_t inbox = 0;
    MessageBoxes boxes;  // every message box is answered, by default with its escape button
    // Declared after boxes, so the dialog is destroyed before the message box handler it may still
    // use.
    ui::TfrmFilters dialog;
};

}  // namespace qb::test
