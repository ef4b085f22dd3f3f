/*
 * Builds the main window. The constructor creates the tray icon and its menu and applies the tray
 * options; trayIconLoaded loads the settings that FormCreate then reads. FormCreate applies the
 * single-instance rule, creates the mail frame and fills its hooks, opens the store, and arms the
 * automatic check. It can return early twice: when another copy runs, the frame is never made, so
 * Frame() must not be used; when the store fails, the frame gets no database. The rules, settings
 * and dispatch dialogs are made on first use and kept. NotifyNewMail and ShowNotice move their
 * work to the UI thread.
 */
#include "ui/MainForm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <climits>

#include "shell/Dm.h"
#include "text/Cp1251.h"
#include "transport/TransportSettings.h"
#include "ui/mail/FrameMail.h"
#include "ui/FrmProgramSettings.h"
#include "ui/MailWindows.h"
#include "ui/base/QtText.h"
#include "ui/boxes/FrmDispatch.h"
#include "ui/SingleInstance.h"
#include "ui/TrayIcon.h"
#include "ui/base/UiFunc.h"
#include "ui/rules/FrmFilters.h"
#include "ui/TrayIcons.h"

namespace qb::ui {

namespace {

// Initial window size in pixels.
constexpr int kWidth = 1124;
constexpr int kHeight = 627;
// How long a tray balloon stays up, in seconds.
constexpr int kBalloonSeconds = 2;
constexpr std::int64_t kMsPerMinute = 60000;
constexpr std::int64_t kMsPerSecond = 1000;

// Returns part `i` as a number, or -1 when it is missing or not a number. For example, "2.x" gives
// 2, then -1 for "x", then -1 for the absent third part.
int versionPart(const QStringList& parts, int i) {
    bool ok = false;
    const int n = i < parts.size() ? parts[i].trimmed().toInt(&ok) : -1;
    return ok ? n : -1;
}

}  // namespace

// Keeps everything through the last '/' and appends settings.ini: "/a/b/options.ini" gives
// "/a/b/settings.ini". A path with no '/' gives the bare "settings.ini", and backslashes are not
// taken as separators.
std::string SettingsIniPath(const std::string& optionsPath) {
    const std::size_t slash = optionsPath.find_last_of('/');
    return (slash == std::string::npos ? std::string() : optionsPath.substr(0, slash + 1)) + "settings.ini";
}

QString MainCaption(const std::string& version) {
    const QStringList parts = QString::fromStdString(version).split(QLatin1Char('.'));
    return QStringLiteral("Quillbay :: %1.%2.%3")
        .arg(versionPart(parts, 0))
        .arg(versionPart(parts, 1))
        .arg(versionPart(parts, 2));
}

TmainForm::TmainForm(Tdm& dm, const QString& instanceName) : dm_(dm) {
    setObjectName(QStringLiteral("mainForm"));
    setWindowIcon(ProgramIcon());
    // The size is set first, so rect() below already has it for centring on the primary screen.
    // Without a primary screen the window is not moved.
    resize(kWidth, kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    trayIcon_ = new TTrayIcon(this);
    trayIcon_->SetFrames(NewMailFrames());
    trayIcon_->OnHide = [this] { trayIconHide(); };
    trayIcon_->OnShow = [this] { trayIconShow(); };
    advPop_ = new QMenu(this);
    advPop_->setObjectName(QStringLiteral("advPop"));
    pmiSettings_ = advPop_->addAction(U("Настройки"));
    pmiSettings_->setObjectName(QStringLiteral("pmiSettings"));
    advPop_->addSeparator();
    pmiMainClose_ = advPop_->addAction(U("Выйти"));
    pmiMainClose_->setObjectName(QStringLiteral("pmiMainClose"));
    connect(pmiSettings_, &QAction::triggered, this, &TmainForm::pmiSettingsClick);
    connect(pmiMainClose_, &QAction::triggered, this, &TmainForm::pmiMainCloseClick);
    trayIcon_->SetContextMenu(advPop_);

    // Must run before FormCreate: it loads the settings that FormCreate reads, starting with
    // FewCopyesOfProgram.
    trayIconLoaded();
    FormCreate(instanceName);
}

TmainForm::~TmainForm() = default;

void TmainForm::trayIconLoaded() {
    dm_.Settings.Load();
    trayIcon_->MinimizeToTray = dm_.Settings.MinimizeToTray;
    trayIcon_->SetVisible(dm_.Settings.AlwaysShowIcon);
    trayIcon_->CloseToTray = dm_.Settings.MinimizeOnClose;
}

void TmainForm::FormCreate(const QString& instanceName) {
    const QString caption = MainCaption(QB_VERSION_STRING);
    // The check runs only when several copies are not allowed.
    if (!dm_.Settings.FewCopyesOfProgram) {
        singleInstance_ = std::make_unique<TSingleInstance>(instanceName);
        // Another copy answered: its tray icon stays hidden, and the return comes before the frame
        // exists, so frame_ stays null.
        if (singleInstance_->SignalOtherCopy(caption)) {
            anotherCopy_ = true;
            trayIcon_->SetVisible(false);
            return;
        }
        // A show request is honoured only from a copy with the same caption, that is, the same
        // version.
        singleInstance_->OnShowRequest = [this, caption](const QString& theirs) {
            if (theirs == caption) ShowFromOtherCopy();
        };
    }
    // Qt repaints keyboard cues on Alt by itself; nothing to attach here.
    setWindowTitle(caption);

    frame_ = new TframeMail(this);
    setCentralWidget(frame_);
    frame_->OnSettingsClick = [this] { pmiSettingsClick(); };
    ConnectMailWindows(*frame_);
    frame_->Client.NotifyNewMail = [this](int count) { NotifyNewMail(count); };
    frame_->Client.RunConverter = [this] { return dm_.Settings.RunConverter(); };
    TransportSettings::Load(dm_.Settings.Path()).ApplyTo(frame_->Client);
    frame_->Client.ShowErrorBox = [](const std::string& text) {
        ShowMessageBox(text, W("Ошибка"), kMbOk | kMbIconError);
    };
    // Shown without modality. One kept dialog is re-initialised for the user and mailbox of each
    // call.
    frame_->Hooks.ShowFilters = [this](std::int64_t userId, std::int64_t boxId, db::Connection& database) {
        TfrmFilters& dialog = FiltersDialog();
        dialog.Init(&database, userId, boxId);
        dialog.show();
        dialog.raise();
        dialog.activateWindow();
    };
    // The frame has pointed its client at the mailbox; the dispatcher lists through it.
    frame_->Hooks.ShowDispatcher = [this](TMailClient& client, std::int64_t) {
        TfrmDispatch& dialog = DispatchDialog();
        dialog.SetClient(&client);
        dialog.exec();
    };

    // If the store fails to open, its message is kept in storeError_ and the rest of the setup is
    // skipped: database, automatic check, layouts and user.
    try {
        dm_.OpenStore([this](const std::string& title, const std::string& text) { ShowNotice(title, text); });
    } catch (const std::exception& e) {
        storeError_ = e.what();
        return;
    }
    frame_->SetDataBase(&dm_.db);
    // The interval counts in minutes or seconds, as the option says. For example, 15 minutes gives
    // 900000 ms. 50000 minutes would give 3000000000, which is clamped to INT_MAX, and a negative
    // interval becomes 0.
    const std::int64_t unit = dm_.Settings.AutoCheckMinutes ? kMsPerMinute : kMsPerSecond;
    const std::int64_t ms = std::min<std::int64_t>(std::int64_t(dm_.Settings.AutoCheckInterval) * unit, INT_MAX);
    frame_->SetAutoCheck(dm_.Settings.AutoChekMails, static_cast<int>(std::max<std::int64_t>(ms, 0)));
    frame_->SetLayoutPath(SettingsIniPath(dm_.Settings.Path()));
    // The user is set last, after the database and the layout path.
    frame_->SetUser(0);
}

TfrmFilters& TmainForm::FiltersDialog() {
    if (!filtersDialog_) filtersDialog_ = std::make_unique<TfrmFilters>(this);
    return *filtersDialog_;
}

TfrmProgramSettings& TmainForm::ProgramSettingsDialog() {
    if (!settingsDialog_) settingsDialog_ = std::make_unique<TfrmProgramSettings>(dm_.Settings.Path(), this);
    return *settingsDialog_;
}

TfrmDispatch& TmainForm::DispatchDialog() {
    if (!dispatchDialog_) dispatchDialog_ = std::make_unique<TfrmDispatch>(this);
    return *dispatchDialog_;
}

// When the window goes to the tray with the icon hidden, the icon is shown, so the window can
// still be brought back.
void TmainForm::trayIconHide() {
    if ((trayIcon_->CloseToTray || trayIcon_->MinimizeToTray) && !trayIcon_->Visible()) trayIcon_->SetVisible(true);
}

// Back on screen, the icon follows the AlwaysShowIcon option again.
void TmainForm::trayIconShow() { trayIcon_->SetVisible(dm_.Settings.AlwaysShowIcon); }

void TmainForm::pmiSettingsClick() { ProgramSettingsDialog().exec(); }

void TmainForm::pmiMainCloseClick() { trayIcon_->CloseMainWindow(); }

void TmainForm::ShowFromOtherCopy() { trayIcon_->RestoreMainWindow(); }

void TmainForm::NotifyNewMail(int count) {
    // The work is always queued, even from the UI thread, so the caller never waits.
    QMetaObject::invokeMethod(this, [this, count] { notifyNewMailOnUiThread(count); }, Qt::QueuedConnection);
}

void TmainForm::notifyNewMailOnUiThread(int count) {
    // Nothing happens while the window is visible or the animation option is off.
    if (isVisible() || !dm_.Settings.AnimateMails) return;
    trayIcon_->StartAnimation(0, kAnimationFrames - 1);
    trayIcon_->ShowBalloon(U("Новые сообщения"), U("Получено писем: ") + QString::number(count), kBalloonSeconds);
}

void TmainForm::ShowNotice(const std::string& title, const std::string& text) {
    // Title and text are converted before the hop and captured by value. From the UI thread the
    // balloon is shown at once, for example during OpenStore in the constructor; from other
    // threads it is queued.
    QMetaObject::invokeMethod(
        this, [this, t = ToQ(title), x = ToQ(text)] { trayIcon_->ShowBalloon(t, x, kBalloonSeconds); },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

void TmainForm::showEvent(QShowEvent* event) {
    trayIcon_->StopAnimation();
    QMainWindow::showEvent(event);
}

void TmainForm::changeEvent(QEvent* event) {
    // The animation stops once the visible window becomes active, as well as on show.
    if (event->type() == QEvent::ActivationChange && isVisible() && isActiveWindow()) trayIcon_->StopAnimation();
    QMainWindow::changeEvent(event);
}

void TmainForm::closeEvent(QCloseEvent* event) {
    // The base handler runs first. closed is sent only if the event is still accepted after it.
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) emit closed();
}

}  // namespace qb::ui
