#pragma once
// The base of the stand-alone windows (the composer): a top-level window with a
// task-bar entry of its own. With FreeOnClose set, closing the window destroys it, after
// whatever close handler it had before has run.

#include <QWidget>

#include <functional>

namespace qb::ui {

class TAppForm : public QWidget {
    Q_OBJECT
public:
    // What closing the window does; a close handler may change it.
    enum class CloseAction { None, Hide, Free, Minimize };
    using CloseHandler = std::function<void(CloseAction& action)>;

    explicit TAppForm(QWidget* parent = nullptr);

    // The close handler: runs on every close command with the action preset to Hide.
    CloseHandler OnClose;

    bool FreeOnClose() const { return freeOnClose_; }
    // true: keeps the current close handler and installs one that runs it, then frees
    // the window. false: puts the kept handler back. Setting true twice keeps the first.
    void SetFreeOnClose(bool on);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool freeOnClose_ = false;
    CloseHandler kept_;
};

}  // namespace qb::ui
