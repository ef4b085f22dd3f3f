#include "ui/base/AppForm.h"

#include <QCloseEvent>

namespace qb::ui {

// Created without a parent (as the composer windows are), the window is a top-level
// window with a task-bar entry of its own.
TAppForm::TAppForm(QWidget* parent) : QWidget(parent, Qt::Window) {}

void TAppForm::SetFreeOnClose(bool on) {
    if (on == freeOnClose_) return;
    freeOnClose_ = on;
    if (on) {
        kept_ = OnClose;
        OnClose = [this](CloseAction& action) {
            if (kept_) kept_(action);
            action = CloseAction::Free;
        };
    } else {
        OnClose = kept_;
        kept_ = nullptr;
    }
}

void TAppForm::closeEvent(QCloseEvent* event) {
    CloseAction action = CloseAction::Hide;
    if (OnClose) OnClose(action);
    switch (action) {
        case CloseAction::None:
            event->ignore();
            return;
        case CloseAction::Minimize:
            event->ignore();
            showMinimized();
            return;
        case CloseAction::Free:
            event->accept();
            deleteLater();
            return;
        case CloseAction::Hide:
            event->accept();
            return;
    }
}

}  // namespace qb::ui
