// The folder picker, the extraction dialog and the actions list they fill.

#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QButtonGroup>

#include "RulesUiFixture.h"
#include "rules/FilterActionsJson.h"
#include "support/ui/ModalAnswer.h"
#include "ui/rules/FrmExtractAttach.h"
#include "ui/rules/FrmMoveAndCopy.h"

namespace qb::test {
namespace {

// Returns the first exact match anywhere in the tree for a UTF-8 caption, or null when there is
// none.
QTreeWidgetItem* Find(QTreeWidget* tree, const char* captionUtf8) {
    const auto found = tree->findItems(QString::fromUtf8(captionUtf8), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

void ClickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    // Scrolled into view first so the item's rectangle lies in the viewport and the click lands on
    // it.
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

class ActionDialogsTest : public RulesUiTest {
protected:
    // Captions are stored in CP1251, so this one is converted to compare with the dialogs' UTF-8
    // texts.
    std::string BoxCaption() { return Cp1251ToUtf8(Text("select caption from ZOLT$BOXES where id = " + std::to_string(box))); }
};

TEST_F(ActionDialogsTest, ThePickerShowsOneMailboxAndTakesAFolderThatWasClicked) {
    const std::int64_t bills = AddFolder(inbox, W("Счета"));
    // A second mailbox that the picker must not show.
    NewBox();  // another mailbox, not shown
    ui::TfrmMoveAndCopy picker;
    picker.Init(&SharedStore(), QStringLiteral("Move"), box, 0);
    picker.SetPath("\\\\preset\\");
    picker.show();
    ASSERT_EQ(picker.treeFolders->topLevelItemCount(), 1);
    QTreeWidgetItem* root = picker.treeFolders->topLevelItem(0);
    EXPECT_EQ(root->text(0).toStdString(), BoxCaption());
    EXPECT_TRUE(root->font(0).bold());
    // The mailbox row has four folders directly under it.
    EXPECT_EQ(root->childCount(), 4);
    QTreeWidgetItem* billsItem = Find(picker.treeFolders, "Счета");
    ASSERT_NE(billsItem, nullptr);
    // The row holding a nested folder starts expanded.
    EXPECT_TRUE(billsItem->parent()->isExpanded());

    // A preset path alone chooses nothing, nor does the mailbox's own row.
    QTest::mouseClick(picker.btnOk, Qt::LeftButton);
    // OK with only the preset path keeps the picker open.
    EXPECT_TRUE(picker.isVisible());
    ClickItem(picker.treeFolders, root);
    QTest::mouseClick(picker.btnOk, Qt::LeftButton);
    EXPECT_TRUE(picker.isVisible());

    ClickItem(picker.treeFolders, billsItem);
    // The path is two backslashes, the mailbox caption, then each folder name followed by a
    // backslash, e.g. \\Caption\Входящие\Счета\.
    const std::string path = "\\\\" + BoxCaption() + "\\Входящие\\Счета\\";
    EXPECT_EQ(picker.edBoxPath->text().toStdString(), path);
    QTest::mouseClick(picker.btnOk, Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(Cp1251ToUtf8(picker.FolderPath()), path);
    EXPECT_EQ(picker.FolderID(), bills);
    EXPECT_TRUE(picker.edBoxPath->text().isEmpty());  // the next use starts empty
}

TEST_F(ActionDialogsTest, TheExtractionDialogKeepsItsDirectoryAndStartsOverwritingEachTime) {
    ui::TfrmExtractAttach extract;
    extract.Init(QStringLiteral("x"));
    // Init checks mode button 1.
    EXPECT_TRUE(extract.modes->button(1)->isChecked());
    extract.show();
    QTest::mouseClick(extract.btnOk, Qt::LeftButton);  // an empty directory is accepted
    EXPECT_EQ(extract.result(), QDialog::Accepted);
    EXPECT_EQ(extract.TargetDir(), "");
    EXPECT_EQ(extract.CollisionMode(), 1);

    // SetValues before show fills the directory and mode that OK then returns.
    extract.SetValues("/tmp/вложения", 2);
    extract.show();
    QTest::mouseClick(extract.btnOk, Qt::LeftButton);
    EXPECT_EQ(extract.TargetDir(), "/tmp/вложения");
    EXPECT_EQ(extract.CollisionMode(), 2);
    // A second Init keeps the directory but checks mode 1 again.
    extract.Init(QStringLiteral("y"));
    EXPECT_EQ(extract.edBoxPath->text().toStdString(), "/tmp/вложения");
    EXPECT_TRUE(extract.modes->button(1)->isChecked());
}

TEST_F(ActionDialogsTest, ActionsAddedEditedAndDeletedThroughTheirDialogsAreSaved) {
    const std::int64_t bills = AddFolder(inbox, W("Счета"));
    const TFilterData rule = TFilterRows(SharedStore()).NewRule(box, static_cast<int>(-inbox), 0);
    OpenDialog();
    ClickRow(RuleRow(rule.ID));
    ui::TframeFilters& f = Frame();
    // Finds the actions-menu entry whose data holds the tag; null when no entry carries it.
    auto menuItem = [&](int tag) {
        for (QAction* a : f.pmActions->findChildren<QAction*>())
            if (a->data().isValid() && a->data().toInt() == tag) return a;
        return static_cast<QAction*>(nullptr);
    };

    // Answers the picker that tag 0 opens by choosing Счета and pressing OK.
    WhenModalOpens([](QWidget* w) {
        auto* picker = qobject_cast<ui::TfrmMoveAndCopy*>(w);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->windowTitle().toStdString(), "Перемещение письма в папку");
        ClickItem(picker->treeFolders, Find(picker->treeFolders, "Счета"));
        QTest::mouseClick(picker->btnOk, Qt::LeftButton);
    });
    // Tag 0 is answered by the picker handler and tag 2 by the extraction handler. Tag 3 is
    // triggered with no handler queued.
    menuItem(0)->trigger();
    WhenModalOpens([](QWidget* w) {
        auto* extract = qobject_cast<ui::TfrmExtractAttach*>(w);
        ASSERT_NE(extract, nullptr);
        extract->edBoxPath->setText(QStringLiteral("/tmp/a"));
        extract->modes->button(0)->setChecked(true);
        QTest::mouseClick(extract->btnOk, Qt::LeftButton);
    });
    menuItem(2)->trigger();
    menuItem(3)->trigger();
    ASSERT_TRUE(AllModalsAnswered());
    // Three actions, in the order they were added.
    ASSERT_EQ(f.treeActions->count(), 3);
    const std::string path = "\\\\" + BoxCaption() + "\\Входящие\\Счета\\";
    EXPECT_EQ(f.treeActions->item(0)->text().toStdString(), "Переместить письмо в папку: " + path);

    // Editing the extraction shows what it holds; the change shows in its caption.
    f.treeActions->setCurrentRow(1);
    WhenModalOpens([](QWidget* w) {
        auto* extract = qobject_cast<ui::TfrmExtractAttach*>(w);
        EXPECT_EQ(extract->edBoxPath->text().toStdString(), "/tmp/a");
        EXPECT_TRUE(extract->modes->button(0)->isChecked());
        extract->edBoxPath->setText(QStringLiteral("/tmp/b"));
        QTest::mouseClick(extract->btnOk, Qt::LeftButton);
    });
    QTest::mouseClick(f.btnEditAction, Qt::LeftButton);
    EXPECT_EQ(f.treeActions->item(1)->text().toStdString(), "Извлечь файлы в /tmp/b");

    f.treeActions->setCurrentRow(2);
    QTest::mouseClick(f.btnDeleteAction, Qt::LeftButton);
    // OK saves the rule: its FILTER_ACTIONS must equal the JSON of the move and the edited
    // extraction, with the deleted third action gone.
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(RuleText(rule.ID, "FILTER_ACTIONS"),
              ActionsToJson({MakeAction(akMove, path, bills), MakeAction(akExtract, "/tmp/b", 0)}));
}

}  // namespace
}  // namespace qb::test
