/*
 * Tries a rule's condition text on one folder through DryRunRule on a worker thread, then shows
 * the matches, the counts, the time taken and any fault. Init stops and joins any earlier run,
 * fills the list with one mailbox's folder paths and preselects a folder. Run starts a thread that
 * passes the shared stop_ flag to DryRunRule and posts the result back to the UI thread, where
 * showResult fills the list and stores it in result_. Stop only raises the flag; the thread is
 * joined by the next Run, by showResult, by Init or by the destructor, so worker_ is never left
 * running past the dialog.
 */
#include "ui/rules/FrmRuleCheck.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <charconv>
#include <functional>

#include "mail/FolderStore.h"
#include "text/Cp1251.h"
#include "ui/base/Named.h"
#include "ui/base/QtText.h"

namespace qb::ui {

namespace {

// "0,125" seconds, with the decimal comma of the Russian texts.
QString secondsText(double seconds) {
    char buffer[32];
    // Fixed notation with three decimals; 0.125 gives "0.125", which the next step turns into
    // "0,125".
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
    QString text = QString::fromLatin1(buffer, static_cast<int>(r.ptr - buffer));
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

// Day and month, hour and minute are padded to two digits, the year is not: day 5, month 3, hour 9
// and minute 7 give "05.03.<year> 09:07".
QString stampText(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    return QStringLiteral("%1.%2.%3 %4:%5")
        .arg(p.day, 2, 10, QLatin1Char('0'))
        .arg(p.month, 2, 10, QLatin1Char('0'))
        .arg(p.year)
        .arg(p.hour, 2, 10, QLatin1Char('0'))
        .arg(p.minute, 2, 10, QLatin1Char('0'));
}

// The mailbox's folders as paths from its root ("Почта\Входящие\Счета"); the id of its
// inbox in `inbox`.
void addFolderChoices(QComboBox* box, const std::vector<mail::TFolderTreeRow>& rows, std::int64_t boxId,
                      std::int64_t& inbox) {
    // paths[i] stays empty for a row that is not shown, which also makes its children skipped; a
    // parent listed after its child is therefore not found.
    std::vector<QString> paths(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const mail::TFoldersData& f = rows[i].data;
        const int parent = rows[i].parent;
        if (f.BoxID != boxId || (parent >= 0 && paths[parent].isEmpty())) continue;
        paths[i] = parent >= 0 ? paths[parent] + QLatin1Char('\\') + ToQ(f.Caption) : ToQ(f.Caption);
        // The folder id rides along as item data, which FolderID and the findData call in Init
        // read back.
        box->addItem(paths[i], QVariant::fromValue<qlonglong>(f.ID));
        // The first inbox-type folder met is kept; later ones do not replace it.
        if (f.FolderType == mail::kFolderInbox && inbox == 0) inbox = f.ID;
    }
}

}  // namespace

TfrmRuleCheck::TfrmRuleCheck(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmRuleCheck"));
    setWindowTitle(U("Проверка правила"));
    cbFolder = Named(new QComboBox, "cbFolder");
    cbFolder->setAccessibleName(U("Папка"));
    btnRun = Named(new QPushButton(U("Проверить")), "btnRun");
    btnStop = Named(new QPushButton(U("Остановить")), "btnStop");
    btnStop->setEnabled(false);
    lblResult = Named(new QLabel, "lblResult");
    lblResult->setWordWrap(true);
    lblResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lvMatches = Named(new QTreeWidget, "lvMatches");
    lvMatches->setRootIsDecorated(false);
    lvMatches->setHeaderLabels({U("Получено"), U("От кого"), U("Тема")});
    lvMatches->setAccessibleName(U("Подходящие письма"));
    lvMatches->setColumnWidth(0, 120);
    lvMatches->setColumnWidth(1, 220);
    btnClose = Named(new QPushButton(U("Закрыть")), "btnClose");
    connect(btnRun, &QPushButton::clicked, this, &TfrmRuleCheck::Run);
    connect(btnStop, &QPushButton::clicked, this, &TfrmRuleCheck::Stop);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(U("Папка:")));
    top->addWidget(cbFolder, 1);
    top->addWidget(btnRun);
    top->addWidget(btnStop);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(lblResult);
    root->addWidget(lvMatches, 1);
    root->addLayout(bottom);
    resize(760, 460);
}

TfrmRuleCheck::~TfrmRuleCheck() {
    // The flag reaches DryRunRule, so it can end early instead of making the join wait for the
    // whole folder.
    stop_ = true;
    join();
}

void TfrmRuleCheck::Init(db::Connection* database, std::int64_t userId, std::int64_t boxId, std::int64_t folderId,
                         std::string filterText) {
    // An earlier run is asked to stop and is waited for before its state is replaced.
    Stop();
    join();
    database_ = database;
    filterText_ = std::move(filterText);
    cbFolder->clear();
    lvMatches->clear();
    lblResult->clear();
    // Emptied so that a caller sees no outcome until a new run has finished.
    result_.reset();
    std::int64_t inbox = 0;
    if (database_) {
        try {
            addFolderChoices(cbFolder, mail::TFolderStore(*database_).LoadTree(userId), boxId, inbox);
        } catch (const std::exception& e) {
            // A folder-load error is shown in the result label, and the list stays as far as it
            // was filled.
            lblResult->setText(ToQ(e.what()));
        }
    }
    // Folder 0 falls back to the inbox id. If neither is listed, findData gives -1 and the first
    // entry is taken; an empty list keeps index -1, which Run refuses.
    const int chosen = cbFolder->findData(QVariant::fromValue<qlonglong>(folderId != 0 ? folderId : inbox));
    cbFolder->setCurrentIndex(chosen >= 0 ? chosen : 0);
}

std::int64_t TfrmRuleCheck::FolderID() const { return cbFolder->currentData().toLongLong(); }

void TfrmRuleCheck::Run() {
    // Running stays true from the start of a run until showResult sets done_, even after the
    // thread itself has ended.
    if (Running() || database_ == nullptr || cbFolder->currentIndex() < 0) return;
    // A thread whose result has already been shown is joined before worker_ is assigned, because
    // assigning to a joinable std::thread terminates the program.
    join();
    stop_ = false;
    done_ = false;
    btnRun->setEnabled(false);
    btnStop->setEnabled(true);
    cbFolder->setEnabled(false);
    lvMatches->clear();
    lblResult->setStyleSheet(QString());
    lblResult->setText(U("Проверка..."));
    // The connection, the folder and a copy of the text are captured by value, so the thread reads
    // no widget; stop_ is the only member it touches.
    db::Connection* database = database_;
    const std::int64_t folder = FolderID();
    worker_ = std::thread([this, database, folder, text = filterText_] {
        TDryRunResult result;
        try {
            result = DryRunRule(*database, folder, text, &stop_);
        } catch (const std::exception& e) {
            // Any exception becomes a fault with condition 0, which showResult reports without a
            // condition number.
            result.Fault = TConditionFault{0, e.what()};
        }
        // The queued call runs showResult on the dialog's thread, with the result moved in rather
        // than shared.
        QMetaObject::invokeMethod(this, [this, r = std::move(result)]() mutable { showResult(std::move(r)); },
                                  Qt::QueuedConnection);
    });
}

void TfrmRuleCheck::Stop() { stop_ = true; }

void TfrmRuleCheck::join() {
    if (worker_.joinable()) worker_.join();
}

void TfrmRuleCheck::showResult(TDryRunResult result) {
    // Posting the result is the worker's last step, so this join waits only for the thread to end.
    join();
    done_ = true;
    btnRun->setEnabled(true);
    btnStop->setEnabled(false);
    cbFolder->setEnabled(true);
    lvMatches->setUpdatesEnabled(false);
    for (const TDryRunMatch& m : result.Matches) {
        auto* item = new QTreeWidgetItem(lvMatches);
        item->setText(0, stampText(m.RecvDT));
        item->setText(1, ToQ(m.FromEmail));
        item->setText(2, ToQ(m.Subj));
    }
    lvMatches->setUpdatesEnabled(true);

    // For example, 3 matches out of 250 checked in 0.125 s read "Подходит писем: 3 из 250, время:
    // 0,125 с".
    QString text = U("Подходит писем: %1 из %2, время: %3 с")
                       .arg(result.Matches.size())
                       .arg(result.Checked)
                       .arg(secondsText(result.Seconds));
    if (result.Stopped) text = U("Остановлено. ") + text;
    if (result.Fault) {
        QString where;
        // The prefix names the condition when its number is positive, otherwise the message by
        // subject when a message id is set, otherwise it is a plain "Ошибка: ".
        if (result.Fault->Condition > 0) where = U("Ошибка в условии %1: ").arg(result.Fault->Condition);
        else if (result.FaultMessageId != 0) where = U("Ошибка на письме «%1»: ").arg(ToQ(result.FaultSubj));
        else where = U("Ошибка: ");
        text = where + ToQ(result.Fault->Text) + QLatin1Char('\n') + text;
        lblResult->setStyleSheet(QStringLiteral("color: #b00000;"));
    }
    lblResult->setText(text);
    // Stored after the label is set and before Finished is emitted, so a handler of Finished finds
    // Result filled.
    result_ = std::move(result);
    emit Finished();
}

}  // namespace qb::ui
