#pragma once
// Work that talks to a server runs off the UI thread, so that a dialog stays responsive
// while a slow or silent server is tried.
//
// RunInBackground starts `work` on a thread of its own and hands its result to `done`
// on the UI thread, through a timer owned by `owner`: when the owner is gone first,
// `done` never runs. The thread touches no Qt object and owns copies of all it uses,
// so it may outlive the dialog; `work` must not throw.

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qb::ui {

template <class Result>
void RunInBackground(QObject* owner, std::function<Result()> work, std::function<void(Result&)> done) {
    struct Shared {
        std::mutex mutex;
        std::optional<Result> result;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, work = std::move(work)] {
        Result r = work();
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(r);
    }).detach();

    // Polling keeps the thread free of Qt: nothing it does can race the owner's end.
    constexpr int kPollMs = 30;
    auto* timer = new QTimer(owner);
    timer->setInterval(kPollMs);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, shared, done = std::move(done)] {
        std::optional<Result> r;
        {
            std::lock_guard lock(shared->mutex);
            r.swap(shared->result);
        }
        if (!r) return;
        timer->stop();
        timer->deleteLater();
        done(*r);
    });
    timer->start();
}

}  // namespace qb::ui
