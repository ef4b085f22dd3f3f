#include <gtest/gtest.h>

#include "headless/CommandLine.h"

namespace qb {
namespace {

TEST(CommandLine, FindsNameValueEntriesByName) {
    CommandLine cl({"file.txt", "COMMAND=get", "box=a=b@x", "command=other", "empty="});
    EXPECT_EQ(cl.Value("command"), "get");  // case ignored, first entry wins
    EXPECT_EQ(cl.Value("box"), "a=b@x");    // everything after the first "="
    EXPECT_EQ(cl.Value("empty"), "");
    EXPECT_FALSE(cl.Value("file.txt").has_value());
    EXPECT_FALSE(cl.Value("missing").has_value());
}

}  // namespace
}  // namespace qb
