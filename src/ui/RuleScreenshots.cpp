/*
 * Builds a sample mailbox with two folders, six inbox messages, an active rule and an inactive
 * one. It then grabs the rules dialog with the active rule selected, the cron designer with a
 * work-hours schedule, and the rule check of the active rule's condition run on the inbox. The
 * check runs asynchronously, and the grab waits for its Finished signal. All windows are stack
 * objects and end with the function.
 */
#include "ui/RuleScreenshots.h"

#include <QDir>
#include <QEventLoop>
#include <QTreeWidget>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "rules/FilterActionsJson.h"
#include "rules/FilterRows.h"
#include "text/Cp1251.h"
#include "transport/MailBox.h"
#include "ui/MainForm.h"
#include "ui/Screenshots.h"
#include "ui/cron/FmCron.h"
#include "ui/cron/FrCronDesigner.h"
#include "ui/rules/FrameFilters.h"
#include "ui/rules/FrmFilters.h"
#include "ui/rules/FrmRuleCheck.h"

namespace qb::ui {

namespace {

// "ТЕМА содержит сч[её]т, и (ОТ КОГО начинается с buh@, или ФАЙЛ ВЛОЖЕНИЯ содержит
// \.pdf), и ПОЛУЧЕНО(ДАТА) в интервале рабочих часов" as the store keeps it.
const char* const kSampleCondition =
    "s\x07" "and\x07SUBJ\x07%REGEX%\x07сч[её]т\x07\x08\x08"
    "x\x07" "and\x09"
    "s\x07" "and\x07" "FROMEMAIL\x07^%REGEX%\x07" "buh@\x07\x08\x08"
    "s\x07or\x07" "ATTCHS\x07%REGEX%\x07\\.pdf\x07\x08\x0B\x08"
    "d\x07" "and\x07RECVDT\x07" "cron\x07* * 9-18 * * 1-5\r\n^* * 13 * * *\x07\x08";

// UTF-8 text, converted with W when stored. An empty attachments string is stored as NULL.
struct SampleMessage {
    const char* from;
    const char* subject;
    const char* attachments;
    const char* received;
};

const SampleMessage kSampleMessages[] = {
    {"buh@corp.example", "Счёт №15 за октябрь", "[СЧЕТ15.PDF:48213]", "2024-10-14 10:12:00"},
    {"buh@corp.example", "Счёт №16 за ноябрь", "[СЧЕТ16.PDF:47002]", "2024-11-16 11:40:00"},
    {"Анна Смирнова <anna@example.ru>", "Фотографии с поездки", "[IMG_0412.JPG:2301877]", "2024-11-18 19:05:00"},
    {"news@shop.example", "Скидки недели", "", "2024-11-19 08:00:00"},
    {"noreply@bank.example", "Выписка по счёту", "[VYPISKA.PDF:12000]", "2024-11-20 15:31:00"},
    {"boss@corp.example", "Совещание завтра в 10:00", "", "2024-11-20 17:02:00"},
};

// Returns the first column of the first row as a 64-bit integer.
std::int64_t scalar(db::Transaction& tr, const std::string& sql) {
    db::Statement q(tr, sql);
    q.Execute();
    return q.Field(0u).AsInt64();
}

// The ids that the grabs need: the mailbox, its inbox, and the rule to select.
struct Sample {
    std::int64_t box = 0;
    std::int64_t inbox = 0;
    std::int32_t rule = 0;
};

// A mailbox "Почта" with two folders under its inbox, six messages in the inbox, an
// active rule with a nested condition and an inactive one.
Sample makeSample(db::Connection& database) {
    Sample s;
    TBoxProperties box;
    box.Caption = W("Почта");
    box.Fio = W("Иван Петров");
    box.Email = "ivan@example.ru";
    s.box = CreateMailbox(database, box);
    std::int64_t bills = 0, lists = 0;
    {
        db::Transaction tr(database);
        // The inbox is the mailbox's folder with folder_type 1.
        s.inbox = scalar(tr, "select id from ZOLT$FOLDERS where folder_type = 1 and box_id = " + std::to_string(s.box));
        // One statement inserts both folders. It is closed after each returned ID is read, before
        // it is bound again.
        db::Statement folder(tr, "insert into ZOLT$FOLDERS (PARENT_ID, CAPTION, SORTING) values (:p, :c, :s) "
                                 "returning ID");
        folder.SetInt("p", s.inbox).SetText("c", W("Счета")).SetInt("s", 0);
        folder.Execute();
        bills = folder.Field("ID").AsInt64();
        folder.Close();
        folder.SetInt("p", s.inbox).SetText("c", W("Рассылки")).SetInt("s", 1);
        folder.Execute();
        lists = folder.Field("ID").AsInt64();
        folder.Close();
        // Every message gets size 4096 and the same value for created and received time.
        db::Statement message(tr, "insert into ZOLT$MESSAGES (FOLDER_ID, FROMEMAIL, SUBJ, ATTCHS, MSGSIZE, CREATEDT, "
                                  "RECVDT) values (:f, :from, :subj, :attchs, 4096, :dt, :dt)");
        for (const SampleMessage& m : kSampleMessages) {
            message.SetInt("f", s.inbox).SetText("from", W(m.from)).SetText("subj", W(m.subject));
            if (*m.attachments) message.SetText("attchs", W(m.attachments));
            else message.SetNull("attchs");
            message.SetText("dt", m.received);
            message.Execute();
        }
        // Folders and messages are committed together.
        tr.Commit();
    }
    TFilterRows rows(database);
    // The rule group is passed as the negated inbox id, narrowed to 32 bits.
    const std::int32_t inboxGroup = static_cast<std::int32_t>(-s.inbox);
    TFilter bill = rows.LoadRule(rows.NewRule(s.box, inboxGroup, 0));
    bill.Caption = W("Счета от бухгалтерии");
    bill.FilterText = W(kSampleCondition);
    // Two actions: a move to the "Счета" folder, given by its path and id, and a flag with value
    // 1.
    bill.FilterActions = ActionsToJson({MakeAction(akMove, "\\\\Почта\\Входящие\\Счета\\", bills),
                                        MakeAction(akFlag, "", 1)});
    rows.SaveRule(bill);
    s.rule = bill.ID;
    TFilter news = rows.LoadRule(rows.NewRule(s.box, inboxGroup, 1));
    news.Caption = W("Рассылки магазинов");
    news.FilterText = W("s\x07" "and\x07" "FROMEMAIL\x07%REGEX%\x07news@\x07\x08");
    news.FilterActions = ActionsToJson({MakeAction(akMove, "\\\\Почта\\Входящие\\Рассылки\\", lists)});
    rows.SaveRule(news);
    // Set after the save, so this second rule is stored inactive.
    rows.SetStatus(news.ID, 0);
    return s;
}

// Walks groups and then their rules. It returns nullptr when the id is not found; the rules
// picture is then taken with nothing selected.
QTreeWidgetItem* findRule(QTreeWidget* tree, std::int32_t id) {
    for (int g = 0; g < tree->topLevelItemCount(); ++g)
        for (int r = 0; r < tree->topLevelItem(g)->childCount(); ++r)
            if (TframeFilters::RowData(tree->topLevelItem(g)->child(r)).ID == id) return tree->topLevelItem(g)->child(r);
    return nullptr;
}

}  // namespace

void TakeRuleScreenshots(const QDir& dir, TmainForm& owner, db::Connection& database) {
    const Sample sample = makeSample(database);

    TfrmFilters filters(&owner);
    filters.Init(&database, 0, sample.box);
    filters.show();
    if (QTreeWidgetItem* row = findRule(filters.frameFilters->treeFilter, sample.rule))
        filters.frameFilters->treeFilter->setCurrentItem(row);
    SaveGrab(filters, dir, "rules.png");

    // The cron window is hidden after its grab, so it does not cover the rule check.
    TfmCron cron(&filters);
    cron.frCronDesigner1->SetCronText(W("* * 9-18 * * 1-5\r\n^* * 13 * * *"));
    cron.show();
    SaveGrab(cron, dir, "cron.png");
    cron.hide();

    TfrmRuleCheck check(&filters);
    check.Init(&database, 0, sample.box, sample.inbox, W(kSampleCondition));
    check.show();
    QEventLoop wait;
    // Connected before Run, so the end of the check is caught by this loop.
    QObject::connect(&check, &TfrmRuleCheck::Finished, &wait, &QEventLoop::quit);
    check.Run();
    wait.exec();
    SaveGrab(check, dir, "rulecheck.png");
}

}  // namespace qb::ui
