/*
 * Covers the extract action at two levels. Directly, it tests how a stored attachment name is
 * reduced to a file name, how an over-long name is shortened, and how TAttachmentFolder::Write
 * handles an existing name in each collision mode, including links and the rename counter. Through
 * the engine fixture, it checks that every attachment of a matching message is written, that a
 * single failure becomes a status, and that the rule's other actions still run.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FilterEngineFixture.h"
#include "rules/FilterEngineExtract.h"

namespace fs = std::filesystem;

namespace qb::test {
namespace {

// Reads the whole file in binary; a file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// The temporary stream is closed at the end of the statement, so a later read sees the data.
void WriteFile(const fs::path& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// directory_iterator gives no order, so the names are sorted before they are compared.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Both "/" and "\" count as separators and only the last component is kept; ".", "..", a trailing
// separator and an embedded NUL give an empty name, while "..." is kept.
TEST(FilterEngineExtract, NameIsReducedToItsLastComponent) {
    const std::pair<std::string, std::string> cases[] = {
        {"report.pdf", "report.pdf"},     {"C:\\Docs\\report.pdf", "report.pdf"},
        {"../../etc/passwd", "passwd"},   {"a/b\\c", "c"},
        {"..", ""},                       {".", ""},
        {"dir/..", ""},                   {"dir/", ""},
        {"", ""},                         {std::string("a\0b", 3), ""},
        {"..\\..\\x.exe", "x.exe"},       {"...", "..."},
    };
    for (const auto& [stored, name] : cases) EXPECT_EQ(AttachmentFileName(stored), name) << stored;
}

TEST(FilterEngineExtract, CollisionModes) {
    const std::string folder = NewTempFolder("extract-modes");
    TAttachmentFolder out(folder);
    WriteFile(folder + "/report.pdf", "old");
    WriteFile(folder + "/README", "old");

    // "report.pdf" already exists, so rename puts ~N before the extension, counting from 0; a name
    // with no extension gets the suffix at its end.
    EXPECT_EQ(out.Write("report.pdf", "n0", ecRename), "report~0.pdf");
    EXPECT_EQ(out.Write("report.pdf", "n1", ecRename), "report~1.pdf");
    EXPECT_EQ(out.Write("README", "n", ecRename), "README~0");
    EXPECT_EQ(out.Write("report.pdf", "skip", ecSkip), "");
    EXPECT_EQ(ReadFile(folder + "/report.pdf"), "old");
    EXPECT_EQ(out.Write("new.txt", "s", ecSkip), "new.txt");
    EXPECT_EQ(out.Write("report.pdf", "over", ecOverwrite), "report.pdf");
    EXPECT_EQ(ReadFile(folder + "/report.pdf"), "over");
    // A mode other than the known ones writes nothing and returns "", as does ".." once it is
    // reduced to an empty name.
    EXPECT_EQ(out.Write("report.pdf", "x", 3), "");
    EXPECT_EQ(out.Write("..", "x", ecOverwrite), "");

    EXPECT_EQ(ReadFile(folder + "/report~0.pdf"), "n0");
    EXPECT_EQ(ReadFile(folder + "/report~1.pdf"), "n1");
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"README", "README~0", "new.txt", "report.pdf",
                                                         "report~0.pdf", "report~1.pdf"}));
}

TEST(FilterEngineExtract, NothingIsWrittenOutsideTheFolderOrThroughALink) {
    const std::string root = NewTempFolder("extract-links");
    const std::string folder = root + "/out";
    fs::create_directory(folder);
    WriteFile(root + "/victim", "keep");
    fs::create_symlink(root + "/victim", folder + "/a.txt");
    fs::create_symlink(root + "/missing", folder + "/b.txt");
    TAttachmentFolder out(folder);

    // The path is cut to "victim", so the file lands inside the folder and the file of that name
    // above it is untouched.
    EXPECT_EQ(out.Write("../victim", "evil", ecOverwrite), "victim");  // lands inside as "victim"
    // In skip mode, an existing link counts as a taken name.
    EXPECT_EQ(out.Write("a.txt", "evil", ecSkip), "");
    EXPECT_EQ(out.Write("a.txt", "new", ecOverwrite), "a.txt");  // the link is replaced, not followed
    EXPECT_FALSE(fs::is_symlink(folder + "/a.txt"));
    EXPECT_EQ(ReadFile(folder + "/a.txt"), "new");
    // A dangling link counts as a taken name and is never written through.
    EXPECT_EQ(out.Write("b.txt", "renamed", ecRename), "b~0.txt");
    EXPECT_TRUE(fs::is_symlink(folder + "/b.txt"));
    EXPECT_FALSE(fs::exists(root + "/missing"));

    EXPECT_EQ(ReadFile(root + "/victim"), "keep");
    EXPECT_EQ(ReadFile(folder + "/victim"), "evil");
    // The constructor throws Error when the folder does not exist.
    EXPECT_THROW(TAttachmentFolder(root + "/does-not-exist"), Error);
}

// The limit is in bytes. The extension is kept and the stem is shortened, with the suffix inserted
// before the extension: "abcdef.pdf" with "~12" at limit 10 leaves 10 - 4 - 3 = 3 bytes, giving
// "abc". Two-byte letters are dropped whole: at 7 bytes, two letters plus ".txt" would take 8. An
// extension too long to keep is treated as part of the name, and a leading dot is no extension.
TEST(FilterEngineExtract, OverlongNamesAreShortenedKeepingTheirExtension) {
    const std::string cyr = "\xD0\xB9";  // one Cyrillic letter, two bytes in UTF-8
    struct Case {
        std::string name, suffix;
        std::size_t limit;
        std::string fitted;
    } cases[] = {
        {"report.pdf", "", 255, "report.pdf"},
        {"report.pdf", "~7", 255, "report~7.pdf"},
        {"abcdef.pdf", "", 8, "abcd.pdf"},
        {"abcdef.pdf", "~12", 10, "abc~12.pdf"},
        {"abcdef", "~0", 4, "ab~0"},
        {cyr + cyr + cyr + ".txt", "", 9, cyr + cyr + ".txt"},  // never half a letter
        {cyr + cyr + cyr + ".txt", "", 7, cyr + ".txt"},
        {"a." + std::string(100, 'x'), "", 20, "a." + std::string(18, 'x')},  // no extension that long
        {".hidden", "~0", 255, ".hidden~0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.suffix);
        EXPECT_EQ(FitFileName(c.name, c.suffix, c.limit), c.fitted);
    }
}

// The rename mode goes on from the last number it gave a name, instead of testing ~0,
// ~1, ... again for every attachment of one name.
TEST(FilterEngineExtract, RenamingGoesOnFromTheLastNumberGiven) {
    const std::string folder = NewTempFolder("extract-rename");
    TAttachmentFolder out(folder);
    // The four writes give same.txt, same~0.txt, same~1.txt and same~2.txt.
    for (int i = 0; i < 4; ++i) out.Write("same.txt", std::to_string(i), ecRename);
    fs::remove(folder + "/same~0.txt");
    // After ~0 is removed, the next number given is ~3, not the freed ~0.
    EXPECT_EQ(out.Write("same.txt", "4", ecRename), "same~3.txt");
    const std::string longName = std::string(10000, 'n') + ".pdf";
    const std::string first = out.Write(longName, "a", ecRename), second = out.Write(longName, "b", ecRename);
    // 251 + 4 = 255 bytes; the second name has room for only 249 letters beside "~0" and ".pdf".
    EXPECT_EQ(first, std::string(251, 'n') + ".pdf");
    EXPECT_EQ(second, std::string(249, 'n') + "~0.pdf");
    EXPECT_EQ(ReadFile(folder + "/" + second), "b");
}

TEST_F(FilterEngineTest, EachAttachmentIsExtractedOnItsOwnAndAFailureIsAStatus) {
    const std::string folder = NewTempFolder("extract-each");
    // busy.txt is a non-empty directory, so overwriting it with a file fails for that one
    // attachment.
    fs::create_directories(folder + "/busy.txt/inside");  // a folder cannot be replaced by a file
    const auto m = AddMessage(inbox);
    AddAttachment(m, "first.txt", "1");
    AddAttachment(m, "busy.txt", "2");
    // The 1000-letter name is cut to 251 letters plus ".pdf" when written.
    AddAttachment(m, std::string(1000, 'n') + ".pdf", "3");  // the column holds 1024
    AddAttachment(m, "last.txt", "4");
    AddRule("save", "", Actions({Action("extract", folder, ecOverwrite), Action("move", "", folderA)}));

    engine.Prepare(1);
    engine.SortMessage(m);

    EXPECT_EQ(ReadFile(folder + "/first.txt"), "1");
    EXPECT_EQ(ReadFile(folder + "/" + std::string(251, 'n') + ".pdf"), "3");
    EXPECT_EQ(ReadFile(folder + "/last.txt"), "4");
    EXPECT_TRUE(fs::is_directory(folder + "/busy.txt"));
    ASSERT_EQ(statuses.size(), 1u);
    // Exactly one status, naming the failed attachment in quotes; the other three files and the
    // move still go through.
    EXPECT_EQ(statuses[0].rfind("Извлечение вложения, ошибка: \"busy.txt\": ", 0), 0u) << statuses[0];
    EXPECT_EQ(FolderOf(m), folderA);
}

TEST_F(FilterEngineTest, ExtractActionWritesEveryAttachmentOfMatchingMessages) {
    const std::string folder = NewTempFolder("extract-engine");
    WriteFile(folder + "/report.pdf", "old");
    const auto first = AddMessage(inbox, Message().Subj("first"));
    AddAttachment(first, "report.pdf", "first report");
    AddAttachment(first, W("Счёт.xls"), std::string("\0\1", 2));
    const auto second = AddMessage(inbox, Message().Subj("second"));
    AddAttachment(second, "C:\\tmp\\report.pdf", "second report");
    AddMessage(inbox, Message().Subj("none"));
    // Blanks around the folder path are trimmed.
    AddRule("save", "", Actions({Action("extract", "  " + folder + "  ", ecRename)}));

    engine.Prepare(0);
    engine.SortFolder(inbox);

    // The existing report.pdf pushes the first message's report to ~0, and the second message's
    // "C:\tmp\report.pdf" reduces to report.pdf and takes ~1.
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"report.pdf", "report~0.pdf", "report~1.pdf", "Счёт.xls"}));
    EXPECT_EQ(ReadFile(folder + "/report~0.pdf"), "first report");
    EXPECT_EQ(ReadFile(folder + "/report~1.pdf"), "second report");
    EXPECT_EQ(ReadFile(folder + "/Счёт.xls"), std::string("\0\1", 2));
    // Three messages match the empty condition, including the one without attachments.
    EXPECT_EQ(filtered.size(), 3u);  // the rule counts for a message without attachments too
}

TEST_F(FilterEngineTest, ExtractIntoAMissingFolderIsAStatusAndTheOtherActionsRun) {
    const auto m = AddMessage(inbox);
    AddAttachment(m, "a.txt", "a");
    AddRule("save", "", Actions({Action("extract", "/nonexistent/quillbay", ecOverwrite), Action("move", "", folderA)}));

    engine.Prepare(1);
    engine.SortMessage(m);

    // The missing folder is not created; the extract step fails as a status, while the move and
    // the filtered entry still happen.
    EXPECT_FALSE(fs::exists("/nonexistent"));
    EXPECT_EQ(FolderOf(m), folderA);
    ASSERT_EQ(statuses.size(), 1u);
    // The status quotes the folder path with a trailing slash.
    EXPECT_EQ(statuses[0].rfind("Извлечение вложения, ошибка: /nonexistent/quillbay/: ", 0), 0u) << statuses[0];
    EXPECT_EQ(filtered.size(), 1u);
}

TEST_F(FilterEngineTest, ExtractWithAnEmptyFolderWritesIntoTheCurrentDirectory) {
    const std::string folder = NewTempFolder("extract-cwd");
    const auto m = AddMessage(inbox);
    AddAttachment(m, "here.txt", "x");
    AddRule("save", "", Actions({Action("extract", "", ecSkip)}));
    const auto saved = fs::current_path();
    // The working directory is switched to the temp folder only around the sort and restored
    // before the check.
    fs::current_path(folder);
    engine.Prepare(1);
    engine.SortMessage(m);
    fs::current_path(saved);
    EXPECT_EQ(ReadFile(folder + "/here.txt"), "x");
}

}  // namespace
}  // namespace qb::test
