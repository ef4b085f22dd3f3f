// The rules dialog's rule tree against a real store: creating, switching, deleting,
// exporting and importing rules.

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include "RulesUiFixture.h"
#include "rules/FilterActionsJson.h"
#include "support/ui/ModalAnswer.h"
#include "ui/rules/FrTermsDesigner.h"

namespace qb::test {
namespace {

// Adds nothing of its own: each test gets a fresh mailbox from RulesUiTest::SetUp on the one
// shared store.
class RulesDialogTest : public RulesUiTest {};

TEST_F(RulesDialogTest, ShowsTheMailboxFoldersAsGroupsAndLoadsTheFirstRow) {
    OpenDialog();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Сортировщик писем");
    EXPECT_EQ(Frame().SelectedBoxID(), box);
    EXPECT_EQ(Tree()->topLevelItemCount(), 5);  // the mailbox root and its four system folders
    EXPECT_EQ(Tree()->currentItem(), Tree()->topLevelItem(0));
    EXPECT_EQ(Frame().LastRow(), Tree()->topLevelItem(0));
    EXPECT_FALSE(Frame().pnEditor->isVisible());  // a group row has no rule to edit
    EXPECT_FALSE(dialog.btnApply->isEnabled());

    // A mailbox the list does not hold shows nothing.
    dialog.Init(&SharedStore(), 0, 999999);
    // 999999 serves as a mailbox ID the store does not hold, so Init leaves no mailbox selected
    // (-1) and clears the tree instead of keeping the rows of the earlier mailbox.
    EXPECT_EQ(Frame().SelectedBoxID(), -1);
    EXPECT_EQ(Tree()->topLevelItemCount(), 0);
}

TEST_F(RulesDialogTest, ANewRuleUnderAGroupOfThreeGetsPositionThreeAndIsActive) {
    OpenDialog();
    QTreeWidgetItem* group = GroupRow(inbox);
    ClickRow(group);
    // With the group current, three clicks append three rule rows under it; the group stays
    // current, so the next click below is what selects a rule row.
    for (int i = 0; i < 3; ++i) QTest::mouseClick(Frame().tbNewRule, Qt::LeftButton);
    ASSERT_EQ(group->childCount(), 3);
    EXPECT_EQ(Tree()->currentItem(), group);  // a new row is not selected

    // With a rule row current the new rule goes under that row's group.
    ClickRow(group->child(1));
    // The clicked row is child 1, yet the new rule is appended after child 2 and becomes child 3,
    // so its position is 3 and not the one after the clicked row.
    QTest::mouseClick(Frame().tbNewRule, Qt::LeftButton);
    ASSERT_EQ(group->childCount(), 4);
    const TFilterData& fourth = ui::TframeFilters::RowData(group->child(3));
    EXPECT_EQ(RuleValue(fourth.ID, "SORTING"), 3);
    // FOLDER_ID holds the folder ID itself, while the tree's group rows carry it negated, which is
    // why GroupRow matches ID == -folder.
    EXPECT_EQ(RuleValue(fourth.ID, "FOLDER_ID"), inbox);
    EXPECT_EQ(RuleValue(fourth.ID, "STATUS"), 1);
    EXPECT_EQ(RuleValue(fourth.ID, "BOX_ID"), box);
    EXPECT_EQ(fourth.Status, 1);
    EXPECT_EQ(group->child(3)->text(0).toStdString(), "Новое правило");
    // Adding a rule counts as a change, so Apply becomes enabled even though the rule is already
    // in the store.
    EXPECT_TRUE(dialog.btnApply->isEnabled());
}

TEST_F(RulesDialogTest, SwitchingActiveWritesAtOnceAndCancelDoesNotUndoIt) {
    // The folder is passed negated, as group rows carry it; the last argument is 0 here and 0 and
    // 1 for the two rules in the tests below.
    const TFilterData rule = TFilterRows(SharedStore()).NewRule(box, static_cast<int>(-inbox), 0);
    OpenDialog();
    QTreeWidgetItem* row = RuleRow(rule.ID);
    ClickRow(row);
    EXPECT_TRUE(Frame().pnEditor->isVisible());
    EXPECT_FALSE(dialog.btnApply->isEnabled());  // loading a rule is no change

    // A click on column 1 of a rule row toggles its active state; STATUS is written to the store
    // at once, and the row's cached data follows it.
    ClickRow(row, 1);
    EXPECT_EQ(RuleValue(rule.ID, "STATUS"), 0);
    EXPECT_EQ(ui::TframeFilters::RowData(row).Status, 0);
    EXPECT_TRUE(dialog.btnApply->isEnabled());
    // Space on the current row toggles the same state back, again writing straight to the store.
    QTest::keyClick(Tree(), Qt::Key_Space);
    EXPECT_EQ(RuleValue(rule.ID, "STATUS"), 1);
    ClickRow(row, 1);
    // The third toggle leaves STATUS at 0; Cancel then closes the dialog, and the store still
    // holds 0 because the switch was written before Apply or Cancel.
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(RuleValue(rule.ID, "STATUS"), 0);
}

TEST_F(RulesDialogTest, EditsAreWrittenByApplyAndLostByClickingAnotherRule) {
    TFilterRows rows(SharedStore());
    const TFilterData first = rows.NewRule(box, static_cast<int>(-inbox), 0);
    const TFilterData second = rows.NewRule(box, static_cast<int>(-inbox), 1);
    OpenDialog();
    ClickRow(RuleRow(first.ID));
    // setText changes the caption box with no Apply; going to the second rule and back reloads the
    // first one from the store, so the edit is dropped.
    Frame().edFilterCaption->setText(QStringLiteral("lost"));
    ClickRow(RuleRow(second.ID));
    ClickRow(RuleRow(first.ID));
    EXPECT_EQ(Frame().edFilterCaption->text().toStdString(), "Новое правило");

    // The keys are appended to the reloaded caption, which is why the stored caption ends with "
    // 2".
    QTest::keyClicks(Frame().edFilterCaption, QStringLiteral(" 2"));
    // One flag action is added to the editor; after Apply the stored column must equal what
    // ActionsToJson makes for that same action.
    Frame().AddAction("", 1, akFlag);
    EXPECT_TRUE(dialog.btnApply->isEnabled());
    QTest::mouseClick(dialog.btnApply, Qt::LeftButton);
    EXPECT_FALSE(dialog.btnApply->isEnabled());
    // CAPTION is stored in CP1251, so it is converted before it is compared with the UTF-8
    // literal.
    EXPECT_EQ(Cp1251ToUtf8(RuleText(first.ID, "CAPTION")), "Новое правило 2");
    EXPECT_EQ(RuleText(first.ID, "FILTER_ACTIONS"), ActionsToJson({MakeAction(akFlag, "", 1)}));
    // Apply also renames the tree row, not just the store row.
    EXPECT_EQ(RuleRow(first.ID)->text(0).toStdString(), "Новое правило 2");
}

TEST_F(RulesDialogTest, DeletingAsksAndTheRowBeforeBecomesCurrentWhateverTheAnswer) {
    TFilterRows rows(SharedStore());
    const TFilterData first = rows.NewRule(box, static_cast<int>(-inbox), 0);
    const TFilterData second = rows.NewRule(box, static_cast<int>(-inbox), 1);
    OpenDialog();
    ClickRow(RuleRow(second.ID));

    // The answer is queued for the next message box; No keeps the rule, yet the row above the
    // current one still becomes current.
    boxes.Answer({QMessageBox::No});
    QTest::mouseClick(Frame().tbDeleteRule, Qt::LeftButton);
    // TakeTexts returns each box shown since the previous call as "title|text", so the next call
    // only sees the box from the second delete.
    EXPECT_EQ(boxes.TakeTexts(), std::vector<std::string>{"Вопрос|Удалить фильтр Новое правило?"});
    EXPECT_EQ(RuleValue(second.ID, "ID"), second.ID);
    EXPECT_EQ(Tree()->currentItem(), RuleRow(first.ID));

    ClickRow(RuleRow(second.ID));
    boxes.Answer({QMessageBox::Yes});
    QTest::mouseClick(Frame().tbDeleteRule, Qt::LeftButton);
    EXPECT_EQ(boxes.TakeTexts().size(), 1u);
    // Scalar gives -1 when the query finds no row, so this shows that the rule row was deleted
    // from ZOLT$FILTERS.
    EXPECT_EQ(RuleValue(second.ID, "ID"), -1);
    EXPECT_EQ(RuleRow(second.ID), nullptr);
    // After the delete the frame's last loaded row is the rule that came before it.
    EXPECT_EQ(Frame().LastRow(), RuleRow(first.ID));
}

// Import through the menu: the file dialog gets the file, the message boxes the answers
// set before.
void ImportFile(ui::TframeFilters& frame, const std::string& path) {
    // The handler runs when the next modal window opens; it must be the file dialog, which is
    // given the path and accepted as if the user had picked the file.
    WhenModalOpens([path](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(files, nullptr);
        files->selectFile(QString::fromStdString(path));
        // accept is called by name through the meta-object system, ending the file dialog's modal
        // loop with the chosen file.
        QMetaObject::invokeMethod(files, "accept");
    });
    // The import action is found by object name in the frame's context menu and triggered
    // directly, without opening the menu.
    frame.pmFilters->findChild<QAction*>(QStringLiteral("miImport"))->trigger();
    // Checks that the queued file dialog handler was used, so the import really read the given
    // file.
    EXPECT_TRUE(AllModalsAnswered());
}

TEST_F(RulesDialogTest, ExportThenImportAnsweredYesLeavesTheRuleByteIdentical) {
    TFilterRows rows(SharedStore());
    const TFilterData row = rows.NewRule(box, static_cast<int>(-inbox), 0);
    TFilter filter = rows.LoadRule(row);
    // The caption holds a slash and quotes, and the condition text holds control bytes,
    // backslashes and Cyrillic, so every byte has to survive the export and the import.
    filter.Caption = W("Счета / \"Ёлки\"");
    filter.FilterText = W("s\x07" "and\x07SUBJ\x07%REGEX%\x07счёт\\d+\x07\x08\x08x\x07or\x09\x0B");
    filter.FilterActions = ActionsToJson({MakeAction(akMove, "\\\\Почта\\Входящие\\", inbox)});
    rows.SaveRule(filter);
    OpenDialog();
    ClickRow(RuleRow(row.ID));

    const std::string file = NewTempFolder("mpf") + "/rule.mpf";
    std::string error;
    // ExportRule writes the file directly, without a file dialog; on failure error holds the
    // reason, printed with the failed assertion.
    ASSERT_TRUE(Frame().ExportRule(RuleRow(row.ID), QString::fromStdString(file), error)) << error;
    // Two answers are queued: Yes to the replace question, asked because a rule with this caption
    // already exists in the mailbox, then Ok for the success note.
    boxes.Answer({QMessageBox::Yes, QMessageBox::Ok});
    ImportFile(Frame(), file);
    EXPECT_EQ(boxes.TakeTexts(),
              (std::vector<std::string>{"Вопрос|Фильтр с именем \"Счета / \"Ёлки\"\" уже существует. Заменить?",
                                        "Информация|Фильтр импортирован!"}));
    EXPECT_EQ(RuleText(row.ID, "CAPTION"), filter.Caption);
    EXPECT_EQ(RuleText(row.ID, "FILTERTEXT"), filter.FilterText);
    EXPECT_EQ(RuleText(row.ID, "FILTER_ACTIONS"), filter.FilterActions);
    // Replacing writes over the existing rule, so no second row appears under the group.
    EXPECT_EQ(GroupRow(inbox)->childCount(), 1);

    // Into another mailbox the same file makes a new rule of that mailbox.
    const std::int64_t other = NewBox();
    // The other mailbox has no rule with this caption, so no replace question is asked and only
    // the success note appears.
    OpenDialog(other);
    // The first group row is made current, and the imported rule appears as its only child.
    ClickRow(Tree()->topLevelItem(0));
    ImportFile(Frame(), file);
    EXPECT_EQ(boxes.TakeTexts(), std::vector<std::string>{"Информация|Фильтр импортирован!"});
    ASSERT_EQ(Tree()->topLevelItem(0)->childCount(), 1);
    const std::int32_t id = ui::TframeFilters::RowData(Tree()->topLevelItem(0)->child(0)).ID;
    EXPECT_NE(id, row.ID);
    // The new rule belongs to the mailbox the dialog shows, not to the one it was exported from.
    EXPECT_EQ(RuleValue(id, "BOX_ID"), other);
    EXPECT_EQ(RuleValue(id, "STATUS"), 1);
    EXPECT_EQ(RuleText(id, "FILTER_ACTIONS"), filter.FilterActions);
}

TEST_F(RulesDialogTest, ACyrillicCaptionInOtherCaseIsNoDuplicate) {
    TFilterRows rows(SharedStore());
    const TFilterData row = rows.NewRule(box, static_cast<int>(-inbox), 0);
    TFilter filter = rows.LoadRule(row);
    filter.Caption = W("Счета");
    rows.SaveRule(filter);
    const std::string file = NewTempFolder("mpf") + "/upper.mpf";
    // The rule file is written by hand with the caption in upper case and empty condition and
    // actions.
    WriteRuleFile(file, {W("СЧЕТА"), "", ""});

    OpenDialog();
    ClickRow(RuleRow(row.ID));
    // The same-name check treats the upper-case Cyrillic caption as differing from "Счета", so the
    // file becomes a second rule rather than a replacement.
    ImportFile(Frame(), file);
    // No question before it.
    EXPECT_EQ(boxes.TakeTexts(), std::vector<std::string>{"Информация|Фильтр импортирован!"});
    ASSERT_EQ(GroupRow(inbox)->childCount(), 2);
    EXPECT_EQ(GroupRow(inbox)->child(1)->text(0).toStdString(), "СЧЕТА");
    // The existing rule keeps its original caption.
    EXPECT_EQ(Cp1251ToUtf8(RuleText(row.ID, "CAPTION")), "Счета");
}

TEST_F(RulesDialogTest, TheMenuFollowsTheRowUnderTheClickAndTheMailboxListSwitchesTheTree) {
    const TFilterData rule = TFilterRows(SharedStore()).NewRule(box, static_cast<int>(-inbox), 0);
    const std::int64_t other = NewBox();
    OpenDialog();
    QMenu* menu = Frame().pmFilters;
    std::vector<std::string> items;
    // Separators are listed as "-" so the menu's whole layout can be compared in one go.
    for (QAction* a : menu->actions()) items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"Новое правило", "-", "Импорт...", "Экспорт...", "-", "Удалить"}));

    // Which of "Новое правило", "Импорт...", "Экспорт...", "Удалить" a right click enables.
    auto enabledAt = [&](const QPoint& at) {
        // Emitting the signal by hand runs the frame's right-click handler for that point; it
        // selects the row, sets which items are enabled and shows the menu, which is hidden again
        // before the next probe.
        emit Tree()->customContextMenuRequested(at);
        std::string states;
        for (const char* name : {"miNewRule", "miImport", "miExport", "miDelete"})
            states += menu->findChild<QAction*>(QString::fromLatin1(name))->isEnabled() ? '1' : '0';
        menu->hide();
        return states;
    };
    // On a rule row all four items are enabled.
    EXPECT_EQ(enabledAt(Tree()->visualItemRect(RuleRow(rule.ID)).center()), "1111");
    EXPECT_EQ(Tree()->currentItem(), RuleRow(rule.ID));  // a right click selects
    // On a group row every item but Export is enabled.
    EXPECT_EQ(enabledAt(Tree()->visualItemRect(GroupRow(inbox)).center()), "1101");
    // Below the last row only New and Import stay enabled.
    EXPECT_EQ(enabledAt(QPoint(10, Tree()->viewport()->height() - 2)), "1100");  // below the last row

    // Picking another mailbox shows its folders, without this mailbox's rule.
    const int i = Frame().edBox->findText(QString::fromStdString(
        Cp1251ToUtf8(Text("select caption from ZOLT$BOXES where id = " + std::to_string(other)))));
    // The mailbox list shows captions, so the other mailbox's caption is read from ZOLT$BOXES and
    // converted from CP1251 to find its entry.
    ASSERT_GE(i, 0);
    Frame().edBox->setCurrentIndex(i);
    // The index is set and activated is emitted, as when the user picks the entry.
    emit Frame().edBox->activated(i);
    EXPECT_EQ(Frame().SelectedBoxID(), other);
    EXPECT_EQ(Tree()->topLevelItemCount(), 5);
    EXPECT_EQ(RuleRow(rule.ID), nullptr);
    // The inbox belongs to the first mailbox, so it has no group row in the new tree.
    EXPECT_EQ(GroupRow(inbox), nullptr);
    EXPECT_EQ(Frame().LastRow(), Tree()->topLevelItem(0));
}

}  // namespace
}  // namespace qb::test
