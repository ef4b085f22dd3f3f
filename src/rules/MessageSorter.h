#pragma once
// What a receive job needs of the sorting engine: prepare once before connecting, then
// sort each message right after it has been stored. TFilterEngine implements it; the
// receive job holds it by reference, so the mail worker does not depend on the rules.

#include <cstdint>

namespace qb {

class IMessageSorter {
public:
    virtual ~IMessageSorter() = default;
    // mode 0: folder mode (re-sort a folder), 1: single-message mode (a receive).
    virtual void Prepare(int mode) = 0;
    virtual void SortMessage(std::int64_t messageId) = 0;
};

// Sorts nothing; for jobs that run without rules.
class NullMessageSorter : public IMessageSorter {
public:
    void Prepare(int) override {}
    void SortMessage(std::int64_t) override {}
};

}  // namespace qb
