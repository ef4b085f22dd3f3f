#pragma once
// Limits of a receive that an installation may change (section [Mail] of options.ini).

#include <cstddef>

namespace qb {

// The largest message a receive takes by default. Legitimate mail stays far below it
// (servers refuse to accept more than a few tens of megabytes); a hostile server could
// otherwise fill the memory and the store with one endless message.
inline constexpr std::size_t kDefaultMaxMessageBytes = std::size_t{256} << 20;

// A receive commits its messages in groups: every commit with forced writes costs a few
// synchronous page writes, which per message would dominate the receive. A group is
// committed when it holds this many messages, or this many bytes of raw text, or this
// long after its first message, and at the end of the job. Messages leave the server
// only after their group is committed; a receive cut short fetches the uncommitted
// group again on the next run. On a mix of mail of 20 KB median, a commit per message
// writes about twice the pages of these defaults, groups of 20 about 6% more; larger
// groups write no fewer pages (the message data itself is then nearly all of them) and
// only keep more delivered rows waiting in memory.
inline constexpr int kDefaultCommitMessages = 200;
inline constexpr std::size_t kDefaultCommitBytes = std::size_t{32} << 20;
inline constexpr int kDefaultCommitMs = 1000;

}  // namespace qb
