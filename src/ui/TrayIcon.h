#pragma once
// The notification-area icon of the main window. It watches the window it is given:
// with MinimizeToTray on, minimising hides the window instead; with CloseToTray on, the
// window's close command hides it instead (CloseMainWindow is never intercepted). A
// double click on the icon toggles between hidden and shown. OnHide and OnShow report
// the window hidden to or restored from the tray. The animation cycles the frames
// back and forth every 500 ms until it is switched off.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>

#include <QIcon>
#include <QSystemTrayIcon>

class QMenu;
class QWidget;

namespace qb::ui {

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameIntervalMs = 500;

    explicit TTrayIcon(QWidget* mainWindow);
    ~TTrayIcon() override;

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void SetContextMenu(QMenu* menu);

    bool MinimizeToTray = false;
    bool CloseToTray = false;
    std::function<void()> OnHide;
    std::function<void()> OnShow;

    // Hides the main window to the tray / brings it back to the front.
    void HideMainWindow();
    void RestoreMainWindow();
    // Closes the main window for good, past CloseToTray.
    void CloseMainWindow();

    // Animation over frames [from, to] of the list, back and forth.
    void SetFrames(QVector<QIcon> frames) { frames_ = std::move(frames); }
    void StartAnimation(int from, int to);
    void StopAnimation();
    bool Animating() const { return timer_.isActive(); }
    int CurrentFrame() const { return frame_; }

    // A balloon with the information icon; not seen while the icon itself is hidden.
    void ShowBalloon(const QString& title, const QString& text, int seconds);
    struct Balloon {
        QString title, text;
        int seconds = 0;
    };
    // The balloon shown last (the platform may not show it at all).
    const Balloon& LastBalloon() const { return lastBalloon_; }

    // For a test: advance the animation by one step, as the timer does.
    void NextFrame();
    // A click on the icon: a double click toggles the main window.
    void IconActivated(QSystemTrayIcon::ActivationReason reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:

    QWidget* window_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QIcon staticIcon_;
    bool visible_ = false;
    bool closingForGood_ = false;
    QVector<QIcon> frames_;
    QTimer timer_;
    int from_ = 0, to_ = 0, frame_ = 0, step_ = 1;
    Balloon lastBalloon_;
};

}  // namespace qb::ui
