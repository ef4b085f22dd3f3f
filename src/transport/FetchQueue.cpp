/*
 * Implements the byte-bounded hand-over with one mutex and one condition variable shared by both
 * sides. bytes_ follows the sizes of the queued messages. Each change notifies all waiters, so a
 * producer waiting for room and a consumer waiting for an item both recheck their own condition.
 */
#include "transport/FetchQueue.h"

namespace qb {

bool TFetchQueue::Push(TFetched&& item) {
    std::unique_lock lock(mutex_);
    // An empty queue always admits the item, so a message larger than maxBytes_ cannot wait
    // forever.
    changed_.wait(lock, [&] { return closed_ || items_.empty() || bytes_ + item.raw.size() <= maxBytes_; });
    if (closed_) return false;
    bytes_ += item.raw.size();
    items_.push_back(std::move(item));
    changed_.notify_all();
    return true;
}

void TFetchQueue::Finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

void TFetchQueue::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Queued items are dropped and the count reset, since no consumer will pop them.
    items_.clear();
    bytes_ = 0;
    changed_.notify_all();
}

TFetchQueue::Popped TFetchQueue::Pop(TFetched& item, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // wait_until returns false only when its condition is still false at the deadline.
    if (!changed_.wait_until(lock, deadline, [&] { return !items_.empty() || finished_; })) return Popped::Timeout;
    // With no items left, the queue can only have woken because Finish was called.
    if (items_.empty()) return Popped::End;
    item = std::move(items_.front());
    items_.pop_front();
    bytes_ -= item.raw.size();
    changed_.notify_all();
    return Popped::Item;
}

}  // namespace qb
