#include <gtest/gtest.h>

#include "headless/CommandLine.h"
#include "text/Cp1251.h"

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

// The store keeps addresses in Windows-1251; arguments come as UTF-8, or already in
// Windows-1251 from an older scheduler's task.
TEST(CommandLine, ArgumentsAreTakenIntoTheStoresCodePage) {
    std::string utf8 = "box=почта@пример.рф", cp1251 = W(utf8), ascii = "command=get";
    char* argv[] = {ascii.data(), ascii.data(), utf8.data()};
    EXPECT_EQ(CommandLine(3, argv).Value("box"), W("почта@пример.рф"));
    argv[2] = cp1251.data();
    EXPECT_EQ(CommandLine(3, argv).Value("box"), W("почта@пример.рф"));
    EXPECT_EQ(CommandLine(3, argv).Value("command"), "get");
}

}  // namespace
}  // namespace qb
