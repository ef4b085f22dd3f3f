/*
 * Checks how attachment names become one file name and how temporary copies are written.
 * SanitizeAttachmentName drops directory parts, control characters, edge dots and spaces, and caps
 * the length at kMaxAttachmentName while keeping the extension. AttachmentFileName falls back to a
 * default name when nothing usable is left. WriteTempAttachment writes under TMPDIR, and the
 * second test sets that variable only for its two writes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "mail/AttachmentFiles.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"

namespace qb::mail {
namespace {

namespace fs = std::filesystem;

TEST(AttachmentFilesTest, NamesBecomeOneSafePathComponent) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../.bashrc", "bashrc"},
        {"..", ""},
        {"C:\\Users\\x\\evil.exe", "evil.exe"},
        {"dir/sub/name.txt", "name.txt"},
        {std::string("a\x01\x1f\x7f\tb.txt"), "ab.txt"},
        {" . spaced .txt. ", "spaced .txt"},
        {W("Отчёт.docx"), W("Отчёт.docx")},
        {std::string(300, 'x') + ".pdf", std::string(kMaxAttachmentName - 4, 'x') + ".pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(SanitizeAttachmentName(c.in), c.out) << c.in;
    // A name that sanitizes to empty, like "..", takes the default name, and the subtype picks its
    // extension: "html" gives .html and "plain" gives .txt.
    EXPECT_EQ(AttachmentFileName("..", "html"), W("Письмо.html"));
    EXPECT_EQ(AttachmentFileName("", "plain"), W("Письмо.txt"));
}

// Each opening gets a file of its own, created exclusively and private to the user; a
// link planted under the name is never written through.
TEST(AttachmentFilesTest, TemporaryCopiesAreNewPrivateFiles) {
    const std::string tmp = test::NewTempFolder("attach");
    setenv("TMPDIR", tmp.c_str(), 1);
    const std::string victim = tmp + "/victim";
    std::ofstream(victim) << "keep";
    // The link has exactly the name the first write wants, so the expected "~1" suffix shows the
    // existing entry was passed over rather than opened.
    fs::create_symlink(victim, tmp + "/" + Cp1251ToUtf8(W("Счёт.txt")));

    const std::string first = WriteTempAttachment("one", W("Счёт.txt"), "plain");
    // The "../" is stripped, so this write aims at the same base name and gets the next suffix,
    // ~2.
    const std::string second = WriteTempAttachment("two", W("../Счёт.txt"), "plain");
    unsetenv("TMPDIR");

    EXPECT_EQ(first, tmp + "/" + Cp1251ToUtf8(W("Счёт~1.txt")));
    EXPECT_EQ(second, tmp + "/" + Cp1251ToUtf8(W("Счёт~2.txt")));
    std::ifstream in(first);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "one");
    struct stat st{};
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    // Only the permission bits are compared, and 0600 means read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream v(victim);
    std::string kept((std::istreambuf_iterator<char>(v)), {});
    EXPECT_EQ(kept, "keep");
}

}  // namespace
}  // namespace qb::mail
