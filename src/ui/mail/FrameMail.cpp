/*
 * Builds the mail frame and wires its panes to its commands. The toolbar holds receive, compose
 * and box menus. A horizontal splitter holds the folder tree and a page stack: a start page for a
 * mailbox, and the message list over the viewer for a folder. Focusing a tree node runs
 * onNodeFocused and then switchToNode, which clears the preview, picks the page and restarts a
 * single-shot timer whose timeout opens the folder's messages, so moving quickly through the tree
 * loads only the node the user stops on. Reports from the mail client and the filter engine become
 * journal lines. Questions and errors go through Dialogs.MessageBox.
 */
#include "ui/mail/FrameMail.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "mail/FolderStore.h"
#include "text/Cp1251.h"
#include "transport/ZOLTMessage.h"
#include "ui/base/Journal.h"
#include "ui/base/JournalLines.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"
#include "ui/mail/FolderTree.h"
#include "ui/mail/FolderTreeModel.h"
#include "ui/mail/MailIcons.h"
#include "ui/mail/MessageList.h"
#include "ui/mail/MessageViewer.h"
#include "ui/mail/ReceiveAllWalk.h"
#include "ui/mail/StartPage.h"

namespace qb::ui {

namespace {

// The folder timer and the preview timer defer a reload until the user settles.
constexpr int kFolderDelayMs = 200;
constexpr int kTreeWidth = 260;

// Each helper sets the object name from a Latin-1 name and the visible text through U. toolButton
// skips the tooltip when hint is null, while toolAction always sets one.
QToolButton* toolButton(QToolBar* bar, const char* text, const char* name, const char* hint) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(U(text));
    if (hint) b->setToolTip(U(hint));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(b);
    return b;
}

QAction* toolAction(QToolBar* bar, const QIcon& icon, const char* text, const char* name, const char* hint) {
    QAction* a = bar->addAction(icon, U(text));
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(U(hint));
    return a;
}

QAction* menuItem(QMenu* menu, const char* text, const char* name) {
    QAction* a = menu->addAction(U(text));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

}  // namespace

TframeMail::TframeMail(QWidget* parent) : QWidget(parent), Dialogs(TMailDialogs::Standard(this)) {
    setObjectName(QStringLiteral("frameMail"));
    // The client reaches the UI thread through MainThread, and the engine's calls to the UI thread
    // go through MainThread.RunAndWait.
    Client.MainThread = &MainThread;
    Engine.RunOnMainThread = [this](const std::function<void()>& call) { MainThread.RunAndWait(call); };

    // Menus are built first because the toolbar attaches pmRecieve, pmBox and pmTools.
    // connectPanes runs last because it needs the panes that buildPages creates.
    buildMenus();
    buildToolBar();
    buildPages();
    connectPanes();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbMain);
    // The toolbar keeps its own height, and the splitter takes all the remaining space.
    layout->addWidget(splMain, 1);

    tmFolders_.setObjectName(QStringLiteral("tmFolders"));
    // Every focus change restarts this single-shot timer, so only a node that stays focused for
    // kFolderDelayMs gets its list loaded.
    tmFolders_.setSingleShot(true);
    tmFolders_.setInterval(kFolderDelayMs);
    connect(&tmFolders_, &QTimer::timeout, this, &TframeMail::tmFoldersTimer);
    // Sorted messages of a receive arrive one by one; the window follows them at most
    // this often, and at once when the receive ends.
    tmAfterReceive_.setSingleShot(true);
    tmAfterReceive_.setInterval(500);
    connect(&tmAfterReceive_, &QTimer::timeout, this, &TframeMail::DoAfterRecieve);
    // Armed by the main window once the store is open.
    autoRecieve_.setObjectName(QStringLiteral("AutoRecieve"));
    connect(&autoRecieve_, &QTimer::timeout, this, &TframeMail::AutoRecieveTimer);
    // No node is focused yet, so the page stack starts hidden.
    showPageFor(nullptr);
}

// A job of the frame's own client may be waiting for the UI thread: joining it from the
// client's destructor without handing events over would wait for ever.
TframeMail::~TframeMail() {
    // StopJobs runs only when a session, a receive-all walk or a client job is still present.
    if (!sessions_.empty() || walk_ || Client.HasJobs()) StopJobs();
}

void TframeMail::buildMenus() {
    pmRecieve = new QMenu(this);
    pmRecieve->setObjectName(QStringLiteral("pmRecieve"));
    // The receive menu is refilled each time it opens.
    connect(pmRecieve, &QMenu::aboutToShow, this, &TframeMail::FillReceiveMenu);

    pmBox = new QMenu(this);
    pmBox->setObjectName(QStringLiteral("pmBox"));
    connect(menuItem(pmBox, "Создать новый ящик...", "miNewBox"), &QAction::triggered, this, &TframeMail::CreateBox);
    pmBox->addSeparator();
    connect(menuItem(pmBox, "Настройка сортировщика писем...", "miFilters"), &QAction::triggered, this,
            &TframeMail::ShowFilters);
    connect(menuItem(pmBox, "Свойства почтового ящика...", "miBoxParams"), &QAction::triggered, this,
            &TframeMail::ShowBoxParams);
    QAction* dispatcher = menuItem(pmBox, "Диспетчер писем", "miDispatcher");
    dispatcher->setVisible(false);
    connect(dispatcher, &QAction::triggered, this, &TframeMail::ShowDispatcher);

    pmTools = new QMenu(this);
    pmTools->setObjectName(QStringLiteral("pmTools"));
    // Settings are left to the owner through OnSettingsClick, and nothing happens while it is
    // unset.
    connect(menuItem(pmTools, "Настройки", "miSettings"), &QAction::triggered, this, [this] {
        if (OnSettingsClick) OnSettingsClick();
    });
    pmTools->addSeparator();
    connect(menuItem(pmTools, "Журнал работы", "miJournal"), &QAction::triggered, this, &TframeMail::miJournalClick);

    pmFolders = new QMenu(this);
    pmFolders->setObjectName(QStringLiteral("pmFolders"));
    connect(menuItem(pmFolders, "Создать ящик...", "miCreateBox"), &QAction::triggered, this, &TframeMail::CreateBox);
    connect(menuItem(pmFolders, "Создать папку...", "miCreateFolder"), &QAction::triggered, this,
            &TframeMail::CreateFolder);
    connect(menuItem(pmFolders, "Очистить папку...", "miClearFolder"), &QAction::triggered, this, [this] {
        ClearFolder();
        UpdateCounts(true);
    });
    connect(menuItem(pmFolders, "Удалить", "miDelete"), &QAction::triggered, this, &TframeMail::DeleteNode);
    pmFolders->addSeparator();
    connect(menuItem(pmFolders, "Пересортировать письма", "miResort"), &QAction::triggered, this,
            &TframeMail::ResortFolder);
    pmFolders->addSeparator();
    connect(menuItem(pmFolders, "Свойства почтового ящика", "miFolderBoxParams"), &QAction::triggered, this,
            &TframeMail::ShowBoxParams);
}

void TframeMail::buildToolBar() {
    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbMain->setIconSize(QSize(16, 16));

    btnGetMail = toolButton(tbMain, "Получить", "btnGetMail", "Получить новые сообщения");
    btnGetMail->setIcon(GetMailIcon());
    btnGetMail->setMenu(pmRecieve);
    // With MenuButtonPopup, a click on the button receives the focused box and the arrow opens
    // pmRecieve.
    btnGetMail->setPopupMode(QToolButton::MenuButtonPopup);
    connect(btnGetMail, &QToolButton::clicked, this, [this] { ReceiveBox(FocusedBoxID()); });

    actNew_ = toolAction(tbMain, NewMessageIcon(), "Создать", "btnNewMessage", "Создать сообщение");
    // The toolbar passes true to NewMessage, and the start page passes false.
    connect(actNew_, &QAction::triggered, this, [this] { NewMessage(true); });
    actReply_ = toolAction(tbMain, ReplyIcon(), "Ответить", "btnAnswer", "Ответить на сообщение");
    // Reply and forward start disabled, and onNodeFocused disables them again on every real node
    // change.
    actReply_->setEnabled(false);
    connect(actReply_, &QAction::triggered, this, &TframeMail::AnswerMessage);
    actForward_ = toolAction(tbMain, ForwardIcon(), "Переслать", "btnForward", "Переслать сообщение");
    actForward_->setEnabled(false);
    connect(actForward_, &QAction::triggered, this, &TframeMail::ForwardMessage);
    tbMain->addSeparator();

    btnBox = toolButton(tbMain, "Ящик", "btnBox", nullptr);
    btnBox->setIcon(FolderIcon(mail::kFolderBoxRoot));
    btnBox->setMenu(pmBox);
    // With InstantPopup, a click anywhere on the button opens its menu.
    btnBox->setPopupMode(QToolButton::InstantPopup);
    btnTools = toolButton(tbMain, "Инструменты", "btnTools", nullptr);
    btnTools->setMenu(pmTools);
    btnTools->setPopupMode(QToolButton::InstantPopup);
    actFilters_ = toolAction(tbMain, QIcon(), "Настройка сортировщика", "btnFilters", "Настройки фильтра");
    connect(actFilters_, &QAction::triggered, this, &TframeMail::ShowFilters);

    auto* spacer = new QWidget(tbMain);
    // The expanding spacer pushes the search field to the right end of the toolbar.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tbMain->addWidget(spacer);
    edt1 = new QLineEdit(tbMain);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->setAccessibleName(U("Быстрый поиск"));
    edt1->setPlaceholderText(U("Поиск: тема, от, кому"));
    edt1->setClearButtonEnabled(true);
    edt1->setMaximumWidth(260);
    connect(edt1, &QLineEdit::returnPressed, this, &TframeMail::QuickSearch);
    // The action that addWidget returns is kept so showPageFor can hide the search field while a
    // mailbox page is shown.
    actSearch_ = tbMain->addWidget(edt1);
}

void TframeMail::buildPages() {
    treeFolders = new TFolderTreePane(this);
    pcMail = new QStackedWidget(this);
    pcMail->setObjectName(QStringLiteral("pcMail"));
    startPage_ = new TStartPage(pcMail);
    auto* mailPage = new QWidget(pcMail);
    mailPage->setObjectName(QStringLiteral("tsMails"));
    splMail = new QSplitter(Qt::Vertical, mailPage);
    splMail->setObjectName(QStringLiteral("splMail"));
    grid_ = new TMessageListPane(splMail);
    viewer_ = new TMessageViewerPane(splMail);
    splMail->addWidget(grid_);
    splMail->addWidget(viewer_);
    splMail->setStretchFactor(0, 1);
    splMail->setStretchFactor(1, 1);
    // These are starting sizes; the equal stretch factors share any later resize evenly between
    // list and viewer.
    splMail->setSizes({280, 320});
    auto* mailLayout = new QVBoxLayout(mailPage);
    mailLayout->setContentsMargins(0, 0, 0, 0);
    mailLayout->addWidget(splMail);
    // The order matters: showPageFor picks the start page by widget but the mail page by index 1.
    pcMail->addWidget(startPage_);  // page 0: "Действия"
    pcMail->addWidget(mailPage);    // page 1: "Почта"

    splMain = new QSplitter(Qt::Horizontal, this);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->addWidget(treeFolders);
    splMain->addWidget(pcMail);
    splMain->setStretchFactor(1, 1);
    // The tree starts kTreeWidth pixels wide, and only the page side grows when the window widens.
    splMain->setSizes({kTreeWidth, 800});
}

void TframeMail::connectPanes() {
    connect(treeFolders, &TFolderTreePane::nodeFocused, this, &TframeMail::onNodeFocused);
    // QMenu::exec blocks until the menu closes, so the pane's ContextIndex still names the clicked
    // node while a menu command runs.
    treeFolders->OnContextMenu = [this](const QPoint& pos) { pmFolders->exec(pos); };
    treeFolders->CanDrop = [this](const QModelIndex& target, QObject* source) { return canDrop(target, source); };
    treeFolders->OnDrop = [this](const QModelIndex& target, QObject* source, bool copy) {
        dropMessages(target, source, copy);
    };
    connect(grid_, &TMessageListPane::previewRequested, this, &TframeMail::tmMessageTimer);
    connect(grid_, &TMessageListPane::markSelectedReadRequested, this, &TframeMail::MarkSelectedRead);
    connect(grid_, &TMessageListPane::deleteSelectedRequested, this, &TframeMail::DeleteSelectedMessages);
    connect(grid_, &TMessageListPane::rowActivated, this, &TframeMail::onRowActivated);
    // List errors are converted from QString and shown in the same error box as the frame's own
    // errors.
    connect(grid_, &TMessageListPane::listFailed, this, [this](const QString& text) { showError(FromQ(text)); });
    connect(viewer_, &TMessageViewerPane::openAttachmentRequested, this, &TframeMail::OpenAttachment);
    connect(viewer_, &TMessageViewerPane::saveAttachmentRequested, this, &TframeMail::SaveAttachment);
    connect(startPage_, &TStartPage::newMessageClicked, this, [this] { NewMessage(false); });
    connect(startPage_, &TStartPage::boxParamsClicked, this, &TframeMail::ShowBoxParams);
    connect(startPage_, &TStartPage::newBoxClicked, this, &TframeMail::CreateBox);
}

void TframeMail::SetDataBase(db::Connection* connection) {
    database_ = connection;
    // The frame and the message list share one connection.
    grid_->SetDataBase(connection);
}

void TframeMail::SetLayoutPath(const std::string& path) { grid_->SetLayoutPath(path); }

void TframeMail::SetUser(std::int64_t userId) {
    userId_ = userId;
    BuildTree();
}

// --- pages -----------------------------------------------------------------------

void TframeMail::showPageFor(const mail::TFoldersData* node) {
    // With no node (nothing focused, or an empty tree), the whole page stack is hidden rather than
    // showing a stale page.
    if (!node) {
        pcMail->hide();
        return;
    }
    pcMail->show();
    if (node->IsBoxRoot()) {
        pcMail->setCurrentWidget(startPage_);
        // A mailbox root shows the start page with the box name in its caption. Quick search is
        // hidden, since that page has no message list.
        startPage_->SetBoxCaption(U("«Почта» — «") + ToQ(node->Caption) + U("»"));
        actSearch_->setVisible(false);
    } else {
        // Any other node shows the mail page, and the start page caption is cleared.
        pcMail->setCurrentIndex(1);
        startPage_->SetBoxCaption(QString());
        actSearch_->setVisible(true);
    }
}

// Switching to a node: the preview is cleared, the page follows the node, and the list
// is reloaded once the user has settled on it.
void TframeMail::switchToNode(const QModelIndex& index) {
    const mail::TFoldersData* node = treeFolders->Model().Data(index);
    ClearPreview();
    showPageFor(node);
    SelectFolder(node);
    // start() restarts a pending timer, so the load waits kFolderDelayMs after the last switch.
    tmFolders_.start();
}

void TframeMail::onNodeFocused(const QModelIndex& index) {
    const mail::TFoldersData* node = treeFolders->Model().Data(index);
    const std::int64_t id = node ? node->ID : -1;
    // A focus change to the node already shown does nothing. -1 stands for no node, so repeated
    // changes with no node are also skipped.
    if (id == currentNodeId_) return;
    currentNodeId_ = id;
    actReply_->setEnabled(false);
    actForward_->setEnabled(false);
    switchToNode(index);
    // The grid's saved column layout is restored after each real node change.
    grid_->RestoreLayout();
}

void TframeMail::SelectFolder(const mail::TFoldersData* node) {
    // A null node leaves currentFolderId_ at the previous folder.
    if (node) currentFolderId_ = node->ID;
}

void TframeMail::tmFoldersTimer() {
    // Runs once the user has stayed on one node for kFolderDelayMs.
    tmFolders_.stop();
    OpenMessages();
}

// --- journal ---------------------------------------------------------------------

void TframeMail::addJournalLine(const std::string& line) {
    // Lines are dropped while no journal is attached.
    if (journal_) journal_->AddLine(line);
}

void TframeMail::OnStatus(TMailClient& sender, const std::string& text) {
    // Each status line is tagged with the box of the client that sent it.
    addJournalLine(BoxStatusLine(sender.BoxId, text));
}

void TframeMail::OnFilterStatus(TFilterEngine&, const std::string& text) { addJournalLine(text); }

void TframeMail::OnMessageInfo(TMailClient&, TZOLTMessage& message) {
    addJournalLine(FetchLine(message.FromEmail, message.Subject, message.Size));
}

void TframeMail::OnFilterInfo(TFilterEngine&, TFilterInfo& info) {
    addJournalLine(FilteredLine(info.FromEmail, info.Subj, info.MsgSize, info.FilterCaption));
}

void TframeMail::miJournalClick() {
    if (journal_) journal_->ShowJournal();
}

// --- questions and errors --------------------------------------------------------

int TframeMail::ask(const std::string& text, const std::string& title, unsigned flags) {
    // Without a MessageBox callback every question answers kIdCancel, so callers take their cancel
    // path and nothing is shown.
    return Dialogs.MessageBox ? Dialogs.MessageBox(text, title, flags) : kIdCancel;
}

void TframeMail::showError(const std::string& text) { ask(text, W("Ошибка"), kMbOk | kMbIconError); }

void TframeMail::notAvailable() {
    ask(W("Эта функция пока недоступна."), W("Информация"), kMbOk | kMbIconInformation);
}

// Runs a command and shows any std::exception as an error box. Exceptions of other types are not
// caught here.
void TframeMail::guarded(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& e) {
        showError(e.what());
    }
}

}  // namespace qb::ui
