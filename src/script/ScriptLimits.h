#pragma once
// Bounds that keep a script from taking the thread that runs it: a formula is a few
// lines typed by hand, so each bound sits far above any sensible script.

#include <cstddef>
#include <cstdint>

namespace qb::script {

// Nested parentheses, blocks and statements the parser descends into; it guards the
// parser's own stack against a text such as ten thousand "(".
inline constexpr int kMaxNestingDepth = 200;
// Depth of the parsed expression tree, which a long flat chain "1+1+1+..." builds
// without any parser recursion; evaluating and freeing the tree recurse this deep.
inline constexpr int kMaxTreeDepth = 1000;
// Loop iterations of one run, all loops together.
inline constexpr std::int64_t kMaxLoopIterations = 1'000'000;
// Evaluation steps of one run: operators, calls and statements executed. Within the
// loop bound a long loop body could still run for hours; this bounds a run to about a
// second of work.
inline constexpr std::int64_t kMaxSteps = 10'000'000;
// Bytes of text one run may copy and build in all (each read of a text variable, each
// text a function or "+" returns), so that a loop over a large text stays bounded too.
inline constexpr std::int64_t kMaxTextWork = std::int64_t{256} << 20;
// Longest text a script may build, so a doubling loop cannot exhaust memory.
inline constexpr std::size_t kMaxTextLength = 16u * 1024u * 1024u;

}  // namespace qb::script
