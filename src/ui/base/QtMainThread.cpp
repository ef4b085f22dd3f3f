/*
 * Runs work on the thread that owns this object by queuing a lambda through Qt's meta-call system;
 * calls made from that thread skip the queue.
 */
#include "ui/base/QtMainThread.h"

#include <QThread>

#include <exception>

namespace qb::ui {

TQtMainThread::TQtMainThread() { setObjectName(QStringLiteral("QtMainThread")); }

void TQtMainThread::RunAndWait(const std::function<void()>& work) {
    // A blocking queued call from the owning thread would wait on itself forever, so here the work
    // runs inline.
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        this,
        [&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
}

void TQtMainThread::Post(std::function<void()> work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [work = std::move(work)] {
            try {
                work();
            } catch (...) {
                // Nobody waits for posted work, so nobody could take its error.
            }
        },
        Qt::QueuedConnection);
}

}  // namespace qb::ui
