// The condition designer inside the rules dialog, driven through its boxes and actions.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include "RulesUiFixture.h"
#include "cron/CronDesign.h"
#include "rules/Terms.h"
#include "support/ui/ModalAnswer.h"
#include "support/ui/UiTestSupport.h"
#include "ui/cron/FmCron.h"
#include "ui/cron/FrCronDesigner.h"
#include "ui/rules/FrTermsDesigner.h"
#include "ui/rules/TermControls.h"

namespace qb::test {
namespace {

using ui::TItemControl;
using ui::TCollControl;

// The user picks an entry of a drop-down list.
void Choose(QComboBox* box, const char* captionUtf8) {
    // On a missing caption ASSERT_GE fails the test and leaves only this helper, so the caller
    // goes on running.
    const int i = box->findText(QString::fromUtf8(captionUtf8));
    ASSERT_GE(i, 0) << captionUtf8;
    box->setCurrentIndex(i);
    // Setting the index alone is not a pick; activated is emitted as the user's choice would emit
    // it.
    emit box->activated(i);
}

class TermsDesignerTest : public RulesUiTest {
protected:
    // The dialog showing one rule whose condition text is `text`.
    ui::TfrTermsDesigner& ShowRule(const std::string& text) {
        // The rule is put in the inbox with the given condition text, then its row is clicked so
        // the designer loads that text; rule keeps the ID for Saved.
        TFilterRows rows(SharedStore());
        const TFilterData row = rows.NewRule(box, static_cast<int>(-inbox), 0);
        TFilter filter = rows.LoadRule(row);
        filter.FilterText = text;
        rows.SaveRule(filter);
        rule = row.ID;
        OpenDialog();
        ClickRow(RuleRow(rule));
        return *Frame().frTermsDesigner;
    }
    TTerms& Model() { return *Frame().frTermsDesigner->Model(); }
    // The casts assume the item is a row and the block is a block; the caller has to know which
    // kind it holds.
    TItemControl* Row(TTermColl& block, std::size_t i) { return static_cast<TItemControl*>(block.Item(i).Control()); }
    TCollControl* Block(TTermColl& block) { return static_cast<TCollControl*>(block.Control()); }
    std::string Saved() {
        // Saved clicks Apply first, so the text it returns is only what Apply wrote to the store.
        QTest::mouseClick(dialog.btnApply, Qt::LeftButton);
        return RuleText(rule, "FILTERTEXT");
    }
    std::int32_t rule = 0;
};

TEST_F(TermsDesignerTest, ANewConditionIsTheFirstFieldsEqualityAndAFieldOfAnotherTypeChangesIt) {
    ui::TfrTermsDesigner& d = ShowRule("");
    EXPECT_FALSE(dialog.btnApply->isEnabled());
    // With the rule's condition empty, this button adds the first condition row and focuses its
    // join box.
    QTest::mouseClick(d.agbtSave, Qt::LeftButton);
    ASSERT_EQ(Model().Items().Count(), 1u);
    TItemControl* row = Row(Model().Items(), 0);
    EXPECT_EQ(row->JoinBox()->currentText().toStdString(), "И");
    EXPECT_EQ(row->FieldBox()->currentText().toStdString(), "ФАЙЛ ВЛОЖЕНИЯ");
    EXPECT_EQ(row->OpBox()->currentText().toStdString(), "равно");
    EXPECT_TRUE(row->ValueEdit1()->isVisible());
    EXPECT_FALSE(row->ValueEdit2()->isVisible());
    EXPECT_TRUE(row->JoinBox()->hasFocus());
    EXPECT_TRUE(dialog.btnApply->isEnabled());
    // A new condition is stored with the first entry of each list and empty values.
    EXPECT_EQ(Saved(), "s\x07" "and\x07" "ATTCHS\x07^%REGEX%$\x07\x07\x08");

    // The boxes show what the condition is; the new condition keeps what the value box shows.
    QTest::keyClicks(row->ValueEdit1(), QStringLiteral("01.01.2024"));
    // Choosing a field of another type rebuilds the operator list (10 entries for this one) and
    // keeps the date already typed in the value box.
    Choose(row->FieldBox(), "ПОЛУЧЕНО(ДАТА)");
    EXPECT_EQ(row->OpBox()->count(), 10);
    EXPECT_EQ(row->OpBox()->currentText().toStdString(), "равно");
    // "между" needs two values, so the second value box is shown.
    Choose(row->OpBox(), "между");
    EXPECT_TRUE(row->ValueEdit2()->isVisible());
    QTest::keyClicks(row->ValueEdit2(), QStringLiteral("31.12.2024"));
    Choose(row->JoinBox(), "ИЛИ");
    EXPECT_EQ(Saved(), "d\x07or\x07RECVDT\x07" "between\x07" "01.01.2024\x07" "31.12.2024\x08");
    // The field list has 8 entries, and its tooltip shows the chosen field's full caption.
    EXPECT_EQ(row->FieldBox()->count(), 8);
    EXPECT_EQ(row->FieldBox()->toolTip(), row->FieldBox()->currentText());
}

TEST_F(TermsDesignerTest, StoredTokensOutsideTheTablesAreShownAndWrittenAsTheFirstEntry) {
    // The upper-case join and the unknown operator match no entry and show the first one, while
    // the lower-case field token still finds its field; saving writes what the boxes show.
    ShowRule("s\x07OR\x07subj\x07no such op\x07x\x07\x08");
    TItemControl* row = Row(Model().Items(), 0);
    EXPECT_EQ(row->JoinBox()->currentText().toStdString(), "И");
    EXPECT_EQ(row->FieldBox()->currentText().toStdString(), "ТЕМА");
    EXPECT_EQ(row->OpBox()->currentText().toStdString(), "равно");
    EXPECT_TRUE(dialog.btnApply->isEnabled());  // it reads differently from what is stored
    EXPECT_EQ(Saved(), "s\x07" "and\x07SUBJ\x07^%REGEX%$\x07x\x07\x08");
}

TEST_F(TermsDesignerTest, BlocksNestThirteenDeepAndTheFourteenthIsRefused) {
    ui::TfrTermsDesigner& d = ShowRule("");
    // Each click nests a new block inside the last one until kMaxBlockDepth; the extra click is
    // refused with an error box.
    for (int i = 0; i < kMaxBlockDepth; ++i) QTest::mouseClick(d.agbtBlock, Qt::LeftButton);
    QTest::mouseClick(d.agbtBlock, Qt::LeftButton);
    EXPECT_EQ(boxes.TakeTexts(), std::vector<std::string>{"Ошибка|Достигнут максимальный уровень вложенности"});

    std::string expected;
    // Each nested block adds one prefix at the front and one closing byte at the end, so the
    // closers are counted out together.
    for (int i = 0; i < kMaxBlockDepth; ++i) expected += "x\x07" "and\x09";
    expected += std::string(kMaxBlockDepth, '\x0B');
    EXPECT_EQ(Saved(), expected);

    // A nested block lies 16 pixels in from its parent's rows and ends 8 before their end.
    QTest::mouseClick(d.agbtSave, Qt::LeftButton);  // a row in the deepest block
    TTermColl* outer = &Model().Items();
    TTermColl* inner = outer->Item(0).Block();
    const QWidget* outerItems = Block(*outer)->ItemsPanel();
    const QWidget* innerPanel = Block(*inner)->Panel();
    // The inner block's panel is placed relative to its parent, the outer block's items panel.
    EXPECT_EQ(innerPanel->x(), 0);
    EXPECT_EQ(innerPanel->width(), outerItems->width() - 8);
    EXPECT_EQ(innerPanel->y(), 8);
}

TEST_F(TermsDesignerTest, ATextNestedTooDeepShowsItsErrorAndIsNotWrittenOver) {
    std::string deep;
    // The loop runs kMaxBlockDepth + 1 times, one level deeper than the designer accepts.
    for (int i = 0; i <= kMaxBlockDepth; ++i) deep += "x\x07" "and\x09";
    deep += std::string(kMaxBlockDepth + 1, '\x0B');
    ShowRule(deep);
    EXPECT_EQ(boxes.TakeTexts(), std::vector<std::string>{
                                     "Ошибка|Ошибка загрузки фильтра! Достигнут максимальный уровень вложенности"});
    // OK closes the dialog, and the stored text is unchanged because the designer never loaded it.
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    EXPECT_EQ(RuleText(rule, "FILTERTEXT"), deep);
}

TEST_F(TermsDesignerTest, ActionsWorkOnTheBlockOfTheFocusedBox) {
    // The text holds one row, then a block with one row of its own.
    ui::TfrTermsDesigner& d = ShowRule("s\x07" "and\x07SUBJ\x07%REGEX%\x07" "a\x07\x08\x08x\x07or\x09s\x07" "and\x07"
                                       "FROMEMAIL\x07%REGEX%\x07" "b\x07\x08\x0B");
    TTermColl& nested = *Model().Items().Item(1).Block();
    // The block that an action works on is chosen by the focused box; CurrentControl follows the
    // focus into the nested row.
    Row(nested, 0)->ValueEdit1()->setFocus();
    EXPECT_EQ(d.CurrentControl(), Row(nested, 0));
    QTest::mouseClick(d.agbtBlock, Qt::LeftButton);  // "Новый блок" inside the nested block
    ASSERT_EQ(nested.Count(), 2u);
    EXPECT_TRUE(nested.Item(1).IsBlock());
    EXPECT_TRUE(Block(*nested.Item(1).Block())->JoinBox()->hasFocus());

    // Deleting the nested block's rows leaves it empty, with its join box focused.
    Row(nested, 0)->FieldBox()->setFocus();
    // Close deletes the focused row; the nested block then holds only the new inner block, and
    // that block's join box gets the focus.
    QTest::mouseClick(d.agbtClose, Qt::LeftButton);
    ASSERT_EQ(nested.Count(), 1u);
    EXPECT_TRUE(Block(*nested.Item(0).Block())->JoinBox()->hasFocus());
    QTest::mouseClick(d.agbtClose, Qt::LeftButton);  // the focus is in that block's header
    EXPECT_EQ(nested.Count(), 0u);
    EXPECT_TRUE(Block(nested)->JoinBox()->hasFocus());
    // With the focus in the nested block's header, Close removes that whole block, leaving the
    // first top-level row focused.
    QTest::mouseClick(d.agbtClose, Qt::LeftButton);
    EXPECT_EQ(Model().Items().Count(), 1u);
    EXPECT_TRUE(Row(Model().Items(), 0)->JoinBox()->hasFocus());
    EXPECT_EQ(Saved(), "s\x07" "and\x07SUBJ\x07%REGEX%\x07" "a\x07\x08");
}

TEST_F(TermsDesignerTest, EnteringAnIntervalValueOpensTheCronDialog) {
    ShowRule("d\x07" "and\x07RECVDT\x07" "cron\x07* * 9-18 * * *\x07\x08");
    TItemControl* row = Row(Model().Items(), 0);
    EXPECT_EQ(row->OpBox()->currentText().toStdString(), "в интервале");
    WhenModalOpens([](QWidget* w) {
        auto* cron = qobject_cast<ui::TfmCron*>(w);
        ASSERT_NE(cron, nullptr);
        EXPECT_EQ(cron->frCronDesigner1->edHour->text().toStdString(), "9-18");
        QTest::mouseClick(cron->frCronDesigner1->sbDisAdd, Qt::LeftButton);
        cron->frCronDesigner1->chlboxDoW->item(6)->setCheckState(Qt::Checked);
        QTest::mouseClick(cron->agbtOk, Qt::LeftButton);
    });
    row->ValueEdit1()->setFocus();
    // Focus entering the value box opens the cron dialog; events are processed until the handler
    // has run and the focus has moved on to the operator box.
    ProcessEventsUntil([&] { return AllModalsAnswered() && dialog.focusWidget() == row->OpBox(); });
    // The cron dialog took the activation, so the rules dialog is made active again before Apply
    // is clicked.
    QApplication::setActiveWindow(&dialog);
    // The interval built in the cron dialog is stored after the existing expression, on a new
    // line.
    EXPECT_EQ(Saved(), "d\x07" "and\x07RECVDT\x07" "cron\x07* * 9-18 * * *\r\n^* * * * * 7\x07\x08");

    // Cancel keeps the value.
    WhenModalOpens([](QWidget* w) { QTest::mouseClick(qobject_cast<ui::TfmCron*>(w)->agbtClose, Qt::LeftButton); });
    row->ValueEdit1()->setFocus();
    ProcessEventsUntil([&] { return AllModalsAnswered() && dialog.focusWidget() == row->OpBox(); });
    // Closing the cron dialog leaves Value1 as it was after the first edit.
    EXPECT_EQ(Model().Items().Item(0).Term()->Value1, "* * 9-18 * * *\r\n^* * * * * 7");
}

}  // namespace
}  // namespace qb::test
