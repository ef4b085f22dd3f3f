#pragma once
// The hand-over between a receive's network side, which fetches the next messages, and
// its store side, which writes the current group: a queue bounded in bytes, so that one
// huge message cannot make it hold gigabytes while the store is busy.
//
// One producer thread pushes, one consumer thread pops. A message larger than the bound
// still goes in, alone, once the queue is empty.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "transport/ReceiveServer.h"

namespace qb {

struct TFetched {
    std::string number;  // as in the new list
    FetchResult result = FetchResult::Failed;
    std::string raw;     // Fetched: the message
    std::string error;   // Failed: why
};

class TFetchQueue {
public:
    explicit TFetchQueue(std::size_t maxBytes) : maxBytes_(maxBytes) {}

    // Waits for room; false once the consumer has closed the queue (the item is dropped).
    bool Push(TFetched&& item);
    // The producer has no more items.
    void Finish();
    // The consumer wants no more items: a waiting or later Push returns false.
    void Close();

    enum class Popped { Item, End, Timeout };
    // The next item; End after Finish() once the queue is empty; Timeout at the deadline.
    Popped Pop(TFetched& item, std::chrono::steady_clock::time_point deadline);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TFetched> items_;
    std::size_t bytes_ = 0;
    const std::size_t maxBytes_;
    bool finished_ = false;
    bool closed_ = false;
};

}  // namespace qb
