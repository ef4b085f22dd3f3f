#pragma once
// The main window of the windowed run. Its construction reads the options, applies the
// single-instance rule, creates the mail frame, opens and upgrades the store and arms
// the automatic check; it owns the tray icon with its menu, balloons and new-mail
// animation.

#include <QMainWindow>

#include <memory>
#include <string>

class QAction;
class QMenu;

namespace qb {
class Tdm;
}

namespace qb::ui {

class TframeMail;
class TfrmDispatch;
class TfrmFilters;
class TfrmProgramSettings;
class TSingleInstance;
class TTrayIcon;

// "Quillbay :: a.b.c" from the first three numbers of a dotted version; a missing
// number is -1.
QString MainCaption(const std::string& version);
// settings.ini (the grid layouts) in the folder of options.ini.
std::string SettingsIniPath(const std::string& optionsPath);

class TmainForm : public QMainWindow {
    Q_OBJECT
public:
    // instanceName: the single-instance socket (tests use their own).
    explicit TmainForm(Tdm& dm, const QString& instanceName = QStringLiteral("quillbay"));
    ~TmainForm() override;

    // True when another windowed copy was running and has been asked to show itself;
    // this copy must then end at once with exit code 0.
    bool AnotherCopyRunning() const { return anotherCopy_; }
    // The error that kept the store from opening (Windows-1251), empty when it opened.
    const std::string& StoreError() const { return storeError_; }

    TframeMail& Frame() { return *frame_; }
    TTrayIcon& Tray() { return *trayIcon_; }
    TfrmProgramSettings& ProgramSettingsDialog();
    // The rules dialog, made on first use and kept (shown without modality).
    TfrmFilters& FiltersDialog();
    // The mail dispatcher, made on first use and kept.
    TfrmDispatch& DispatchDialog();

    // New mail arrived: animates the tray icon and shows a balloon while the window is
    // hidden and the animation option is on. Callable from any thread; never waits.
    void NotifyNewMail(int count);
    // A notice as a balloon at the tray icon (the store upgrade). Callable from any thread.
    void ShowNotice(const std::string& title, const std::string& text);

    // Handlers of the tray icon and its menu.
    void trayIconLoaded();
    void trayIconHide();
    void trayIconShow();
    void pmiSettingsClick();
    void pmiMainCloseClick();
    // A later copy asked this one to show itself.
    void ShowFromOtherCopy();

signals:
    // The window has closed for good (not hidden to the tray): the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate(const QString& instanceName);
    void notifyNewMailOnUiThread(int count);

    Tdm& dm_;
    TTrayIcon* trayIcon_;
    QMenu* advPop_ = nullptr;
    QAction* pmiSettings_ = nullptr;
    QAction* pmiMainClose_ = nullptr;
    TframeMail* frame_ = nullptr;
    std::unique_ptr<TSingleInstance> singleInstance_;
    std::unique_ptr<TfrmProgramSettings> settingsDialog_;
    std::unique_ptr<TfrmFilters> filtersDialog_;
    // Goes before the frame, whose client it names.
    std::unique_ptr<TfrmDispatch> dispatchDialog_;
    bool anotherCopy_ = false;
    std::string storeError_;
};

}  // namespace qb::ui
