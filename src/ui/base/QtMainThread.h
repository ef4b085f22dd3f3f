#pragma once
// The hand-over of work from a job's thread to the UI thread, on Qt's event loop:
// RunAndWait blocks the caller until the UI thread has run the work (an exception it
// throws is rethrown in the caller); Post queues it and returns at once. Called on the
// UI thread itself, both run the work directly. The work one thread hands over runs in
// the order it was handed over.

#include <QObject>

#include <functional>

#include "transport/MainThread.h"

namespace qb::ui {

class TQtMainThread : public QObject, public IMainThread {
    Q_OBJECT
public:
    // Lives on (and hands over to) the thread that creates it.
    TQtMainThread();

    void RunAndWait(const std::function<void()>& work) override;
    void Post(std::function<void()> work) override;
};

}  // namespace qb::ui
