#include "support/ui/ModalAnswer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <deque>

namespace qb::test {

namespace {

struct Pending {
    std::function<void(QWidget*)> answer;
    QPointer<QWidget> before;  // the modal window active when the answer was set
};

std::deque<Pending>& pending() {
    static std::deque<Pending> queue;
    return queue;
}

// Polls from the event loop: a modal exec() keeps processing timers.
void poll() {
    static QTimer* timer = [] {
        auto* t = new QTimer(qApp);
        t->setInterval(10);
        QObject::connect(t, &QTimer::timeout, [] {
            // An answer may run an event loop of its own (waiting for the window's work).
            static bool answering = false;
            if (answering || pending().empty()) return;
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal == pending().front().before || !modal->isVisible() ||
                qobject_cast<QMessageBox*>(modal) != nullptr)
                return;
            Pending next = std::move(pending().front());
            pending().pop_front();
            answering = true;
            next.answer(modal);
            answering = false;
        });
        return t;
    }();
    timer->start();
}

}  // namespace

void WhenModalOpens(std::function<void(QWidget* modal)> answer) {
    pending().push_back({std::move(answer), QApplication::activeModalWidget()});
    poll();
}

bool AllModalsAnswered() { return pending().empty(); }

void ForgetModalAnswers() { pending().clear(); }

}  // namespace qb::test
