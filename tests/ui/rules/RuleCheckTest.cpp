// The check of a rule in the rules dialog against a real re-sort of the same folder.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "RulesUiFixture.h"
#include "rules/FilterActionsJson.h"
#include "rules/FilterEngine.h"
#include "rules/Terms.h"
#include "support/ui/ModalAnswer.h"
#include "support/ui/UiTestSupport.h"
#include "ui/rules/FrTermsDesigner.h"
#include "ui/rules/FrmRuleCheck.h"
#include "ui/rules/TermControls.h"

namespace qb::test {
namespace {

// Adds rows straight into ZOLT$MESSAGES of the test inbox, reads back a folder's ids, and runs the
// rules dialog's check window.
class RuleCheckTest : public RulesUiTest {
protected:
    std::int64_t AddMessage(const std::string& subj, const std::string& from, int size = 100) {
        db::Transaction tr(SharedStore());
        // Every row gets the same creation time; the returning clause yields the new id.
        db::Statement q(tr, "insert into ZOLT$MESSAGES (FOLDER_ID, FROMEMAIL, SUBJ, MSGSIZE, CREATEDT) "
                            "values (:f, :from, :s, :size, '2024-03-15 10:30:00') returning ID");
        q.SetInt("f", inbox).SetText("from", from).SetText("s", subj).SetInt("size", size);
        q.Execute();
        const auto id = q.Field("ID").AsInt64();
        tr.Commit();
        return id;
    }
    // Ids in ascending order, compared below with the check's matches in the order they are
    // listed.
    std::vector<std::int64_t> IdsIn(std::int64_t folder) {
        std::vector<std::int64_t> ids;
        db::Transaction tr(SharedStore());
        db::Statement q(tr, "select id from ZOLT$MESSAGES where folder_id = " + std::to_string(folder) + " order by id");
        for (q.Execute(); !q.Eof(); q.Next()) ids.push_back(q.Field(0u).AsInt64());
        return ids;
    }
    // Clicks "Проверить...", waits for the run and closes the window; its result and text.
    TDryRunResult Check(QString* label = nullptr) {
        // The handler waits until Result holds a value, copies it, checks that the list shows one
        // row per match, and closes the window. result stays default if no check window opens.
        TDryRunResult result;
        WhenModalOpens([&](QWidget* w) {
            auto* check = qobject_cast<ui::TfrmRuleCheck*>(w);
            ASSERT_NE(check, nullptr);
            ProcessEventsUntil([&] { return check->Result().has_value(); });
            result = *check->Result();
            EXPECT_EQ(check->lvMatches->topLevelItemCount(), static_cast<int>(result.Matches.size()));
            if (label) *label = check->lblResult->text();
            QTest::mouseClick(check->btnClose, Qt::LeftButton);
        });
        QTest::mouseClick(Frame().btnCheckRule, Qt::LeftButton);
        EXPECT_TRUE(AllModalsAnswered());
        return result;
    }
};

TEST_F(RuleCheckTest, ListsExactlyTheMessagesThatARealReSortThenMoves) {
    const std::int64_t target = AddFolder(inbox, "target");
    AddMessage(W("СЧЁТ №15"), "buh@corp.ru");
    AddMessage(W("Счёт"), "boss@corp.ru", 5000);
    AddMessage(W("счет"), "buh@corp.ru", 5000);
    AddMessage("hello", "x@y", 10);
    AddMessage("", "buh@corp.ru", 5000);
    const TFilterData rule = TFilterRows(SharedStore()).NewRule(box, static_cast<int>(-inbox), 0);
    OpenDialog();
    ClickRow(RuleRow(rule.ID));
    // ТЕМА содержит счёт, or (ОТ КОГО начинается с BUH@ and ТЕМА равно ""), or ОТ КОГО содержит ^x@.
    Frame().frTermsDesigner->Model()->SetText(W("s\x07" "and\x07SUBJ\x07%REGEX%\x07счёт\x07\x08\x08x\x07or\x09"
                                                "s\x07" "and\x07" "FROMEMAIL\x07^%REGEX%\x07" "BUH@\x07\x08\x08"
                                                "s\x07" "and\x07SUBJ\x07^%REGEX%$\x07\x07\x08\x0B\x08"
                                                "s\x07or\x07" "FROMEMAIL\x07%REGEX%\x07^x@\x07\x08"));
    QString label;
    const TDryRunResult dry = Check(&label);
    // The streamed Fault->Text is evaluated only when Fault is set, which is when the assertion
    // fails.
    ASSERT_FALSE(dry.Fault) << dry.Fault->Text;
    EXPECT_EQ(dry.Checked, 5);
    EXPECT_EQ(dry.Matches.size(), 3u);  // both invoices and hello; an empty subject matches nothing
    EXPECT_TRUE(label.startsWith(QStringLiteral("Подходит писем: 3 из 5, время: "))) << label.toStdString();
    // The check is a dry run and has moved nothing.
    EXPECT_TRUE(IdsIn(target).empty());

    // The same rule, saved with a move, through the sorting engine.
    Frame().AddAction("", target, akMove);
    QTest::mouseClick(dialog.btnApply, Qt::LeftButton);
    // The engine is prepared for the mailbox, sorts the inbox once and stops, making the moves a
    // real re-sort would make.
    TFilterEngine engine;
    engine.BoxID = box;
    engine.Database = &SharedStore();
    engine.Prepare(0);
    engine.SortFolder(inbox);
    engine.Stop();
    std::vector<std::int64_t> listed;
    for (const auto& m : dry.Matches) listed.push_back(m.ID);
    // The ids the real sort moved are exactly the ids the check listed, in the same order.
    EXPECT_EQ(IdsIn(target), listed);
}

TEST_F(RuleCheckTest, AnInvalidPatternShowsItsErrorAndFocusesItsCondition) {
    AddMessage("a", "b");
    const TFilterData rule = TFilterRows(SharedStore()).NewRule(box, static_cast<int>(-inbox), 0);
    OpenDialog();
    ClickRow(RuleRow(rule.ID));
    // The first condition is valid; the second holds a pattern that does not compile.
    Frame().frTermsDesigner->Model()->SetText(
        "s\x07" "and\x07SUBJ\x07%REGEX%\x07" "a\x07\x08\x08s\x07or\x07" "FROMEMAIL\x07%REGEX%\x07(b\x07\x08");
    QString label;
    const TDryRunResult dry = Check(&label);
    ASSERT_TRUE(dry.Fault);
    // Conditions are numbered from 1, so condition 2 is Items().Item(1) below.
    EXPECT_EQ(dry.Fault->Condition, 2);
    EXPECT_TRUE(label.startsWith(QStringLiteral("Ошибка в условии 2: "))) << label.toStdString();
    TTermItem& second = Frame().frTermsDesigner->Model()->Items().Item(1);
    // The check moves the focus to the first value field of the faulty condition.
    EXPECT_EQ(dialog.focusWidget(), static_cast<ui::TItemControl*>(second.Control())->ValueEdit1());
}

}  // namespace
}  // namespace qb::test
