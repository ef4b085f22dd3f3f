#include "ui/mail/FrameMail.h"

#include <QEventLoop>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <thread>

#include "transport/ZOLTMessage.h"
#include "ui/base/Journal.h"
#include "ui/base/JournalLines.h"
#include "ui/base/QtText.h"

namespace qb::ui {

namespace {
// Until the start-up sequence arms it from the options, the check timer ticks every second.
constexpr int kInitialCheckMs = 1000;
}  // namespace

TframeMail::TframeMail(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frameMail"));
    Client.MainThread = &MainThread;
    Engine.RunOnMainThread = [this](const std::function<void()>& call) { MainThread.RunAndWait(call); };
    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setToolButtonStyle(Qt::ToolButtonTextOnly);

    pmTools = new QMenu(this);
    pmTools->setObjectName(QStringLiteral("pmTools"));
    QAction* miJournal = pmTools->addAction(U("Журнал работы"));
    miJournal->setObjectName(QStringLiteral("miJournal"));
    connect(miJournal, &QAction::triggered, this, &TframeMail::miJournalClick);
    QAction* miSettings = pmTools->addAction(U("Настройки"));
    miSettings->setObjectName(QStringLiteral("miSettings"));
    connect(miSettings, &QAction::triggered, this, [this] {
        if (OnSettingsClick) OnSettingsClick();
    });

    btnTools = new QToolButton(tbMain);
    btnTools->setObjectName(QStringLiteral("btnTools"));
    btnTools->setText(U("Инструменты"));
    btnTools->setMenu(pmTools);
    btnTools->setPopupMode(QToolButton::InstantPopup);
    tbMain->addWidget(btnTools);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("pnlClient"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbMain);
    layout->addWidget(client, 1);

    autoRecieve_.setObjectName(QStringLiteral("AutoRecieve"));
    autoRecieve_.setInterval(kInitialCheckMs);
    autoRecieve_.start();
}

void TframeMail::StopJobs() {
    Client.Cancel();
    QEventLoop loop;
    std::thread waiter([&] {
        Client.WaitForJobs();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    waiter.join();
}

void TframeMail::addJournalLine(const std::string& line) {
    if (journal_) journal_->AddLine(line);
}

void TframeMail::OnStatus(TMailClient& sender, const std::string& text) {
    addJournalLine(BoxStatusLine(sender.BoxId, text));
}

void TframeMail::OnFilterStatus(TFilterEngine&, const std::string& text) { addJournalLine(text); }

void TframeMail::OnMessageInfo(TMailClient&, TZOLTMessage& message) {
    addJournalLine(FetchLine(message.FromEmail, message.Subject, message.Size));
}

void TframeMail::OnFilterInfo(TFilterEngine&, TFilterInfo& info) {
    addJournalLine(FilteredLine(info.FromEmail, info.Subj, info.MsgSize, info.FilterCaption));
}

// An interval of 0 would tick without pause; such a timer never fires instead.
void TframeMail::SetAutoCheck(bool enabled, int ms) {
    autoRecieve_.setInterval(ms);
    if (enabled && ms > 0)
        autoRecieve_.start();
    else
        autoRecieve_.stop();
}

void TframeMail::miJournalClick() {
    if (journal_) journal_->ShowJournal();
}

}  // namespace qb::ui
