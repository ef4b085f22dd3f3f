#pragma once
// A main thread as an event loop has one, for tests of job threads without Qt: calls
// from other threads are queued and run when the owner pumps the queue; an exception
// of a call waited for reaches the thread that waits.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "transport/MainThread.h"

namespace qb::test {

class QueuedMainThread : public IMainThread {
public:
    void RunAndWait(const std::function<void()>& fn) override {
        if (std::this_thread::get_id() == owner_) return fn();
        bool done = false;
        std::exception_ptr error;
        std::unique_lock lock(mutex_);
        queue_.push_back([&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard inner(mutex_);
            done = true;
        });
        cv_.notify_all();
        doneCv_.wait(lock, [&] { return done; });
        if (error) std::rethrow_exception(error);
    }
    void Post(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
        cv_.notify_all();
    }
    // Runs queued calls on the owner's thread until `finished` holds.
    void PumpUntil(const std::function<bool()>& finished) {
        std::unique_lock lock(mutex_);
        while (!finished() || !queue_.empty()) {
            if (queue_.empty()) {
                cv_.wait_for(lock, std::chrono::milliseconds(20));
                continue;
            }
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            fn();
            doneCv_.notify_all();
            lock.lock();
        }
    }

private:
    std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable cv_, doneCv_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace qb::test
