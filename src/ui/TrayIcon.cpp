/*
 * Ties a tray icon to the main window by filtering that window's events: a close or a minimise may
 * turn into hiding, depending on the two flags. A double click toggles the window. A timer steps
 * through the icon frames back and forth. closingForGood_ is set only for the duration of
 * CloseMainWindow's close() call, so the filter lets that one close through.
 */
#include "ui/TrayIcon.h"

#include <algorithm>

#include <QCloseEvent>
#include <QMenu>
#include <QWidget>

#include "ui/TrayIcons.h"

namespace qb::ui {

TTrayIcon::TTrayIcon(QWidget* mainWindow)
    : QObject(mainWindow), window_(mainWindow), icon_(std::make_unique<QSystemTrayIcon>()), staticIcon_(ProgramIcon()) {
    icon_->setIcon(staticIcon_);
    icon_->setToolTip(QStringLiteral("Quillbay"));
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &TTrayIcon::IconActivated);
    timer_.setInterval(kFrameIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TTrayIcon::NextFrame);
    window_->installEventFilter(this);
}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::SetVisible(bool visible) {
    visible_ = visible;
    icon_->setVisible(visible);
}

void TTrayIcon::SetContextMenu(QMenu* menu) { icon_->setContextMenu(menu); }

void TTrayIcon::HideMainWindow() {
    window_->hide();
    if (OnHide) OnHide();
}

void TTrayIcon::RestoreMainWindow() {
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
    if (OnShow) OnShow();
}

void TTrayIcon::CloseMainWindow() {
    closingForGood_ = true;
    window_->close();
    closingForGood_ = false;
}

void TTrayIcon::StartAnimation(int from, int to) {
    if (frames_.isEmpty()) return;
    // With 11 frames, StartAnimation(3, 20) runs over 3..10. A `to` below `from` becomes `from`,
    // and the single frame then stays still.
    from_ = std::clamp(from, 0, int(frames_.size()) - 1);
    to_ = std::clamp(to, from_, int(frames_.size()) - 1);
    frame_ = from_;
    step_ = 1;
    icon_->setIcon(frames_[frame_]);
    timer_.start();
}

void TTrayIcon::StopAnimation() {
    // When not animating, the icon is left untouched.
    if (!timer_.isActive()) return;
    timer_.stop();
    icon_->setIcon(staticIcon_);
}

// Back and forth: from, from+1, ..., to, to-1, ..., from, from+1, ...
void TTrayIcon::NextFrame() {
    if (from_ == to_) return;
    // From 0 to 2 the frames go 0, 1, 2, 1, 0, 1: the step flips before leaving the range.
    if (frame_ + step_ > to_ || frame_ + step_ < from_) step_ = -step_;
    frame_ += step_;
    icon_->setIcon(frames_[frame_]);
}

void TTrayIcon::ShowBalloon(const QString& title, const QString& text, int seconds) {
    // Recorded even when the icon is hidden and nothing is shown.
    lastBalloon_ = {title, text, seconds};
    if (visible_) icon_->showMessage(title, text, QSystemTrayIcon::Information, seconds * 1000);
}

void TTrayIcon::IconActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::DoubleClick) return;
    if (window_->isVisible() && !window_->isMinimized())
        HideMainWindow();
    else
        RestoreMainWindow();
}

bool TTrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    // Ignoring the event keeps the window alive; returning true stops it from reaching the window.
    if (event->type() == QEvent::Close && CloseToTray && !closingForGood_) {
        event->ignore();
        HideMainWindow();
        return true;
    }
    if (event->type() == QEvent::WindowStateChange && MinimizeToTray && window_->isMinimized()) {
        // Hiding inside the state change confuses some window managers; do it right after.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The state is checked again, since the window may have been restored before the
                // queued call runs.
                if (window_->isMinimized()) HideMainWindow();
            },
            Qt::QueuedConnection);
    }
    return false;
}

}  // namespace qb::ui
