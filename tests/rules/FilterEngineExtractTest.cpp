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

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void WriteFile(const fs::path& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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

    EXPECT_EQ(out.Write("report.pdf", "n0", ecRename), "report~0.pdf");
    EXPECT_EQ(out.Write("report.pdf", "n1", ecRename), "report~1.pdf");
    EXPECT_EQ(out.Write("README", "n", ecRename), "README~0");
    EXPECT_EQ(out.Write("report.pdf", "skip", ecSkip), "");
    EXPECT_EQ(ReadFile(folder + "/report.pdf"), "old");
    EXPECT_EQ(out.Write("new.txt", "s", ecSkip), "new.txt");
    EXPECT_EQ(out.Write("report.pdf", "over", ecOverwrite), "report.pdf");
    EXPECT_EQ(ReadFile(folder + "/report.pdf"), "over");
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

    EXPECT_EQ(out.Write("../victim", "evil", ecOverwrite), "victim");  // lands inside as "victim"
    EXPECT_EQ(out.Write("a.txt", "evil", ecSkip), "");
    EXPECT_EQ(out.Write("a.txt", "new", ecOverwrite), "a.txt");  // the link is replaced, not followed
    EXPECT_FALSE(fs::is_symlink(folder + "/a.txt"));
    EXPECT_EQ(ReadFile(folder + "/a.txt"), "new");
    // A dangling link looks free to the name search, but is never written through.
    EXPECT_THROW(out.Write("b.txt", "evil", ecRename), Error);
    EXPECT_FALSE(fs::exists(root + "/missing"));

    EXPECT_EQ(ReadFile(root + "/victim"), "keep");
    EXPECT_EQ(ReadFile(folder + "/victim"), "evil");
    EXPECT_THROW(TAttachmentFolder(root + "/does-not-exist"), Error);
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

    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"report.pdf", "report~0.pdf", "report~1.pdf", "Счёт.xls"}));
    EXPECT_EQ(ReadFile(folder + "/report~0.pdf"), "first report");
    EXPECT_EQ(ReadFile(folder + "/report~1.pdf"), "second report");
    EXPECT_EQ(ReadFile(folder + "/Счёт.xls"), std::string("\0\1", 2));
    EXPECT_EQ(filtered.size(), 3u);  // the rule counts for a message without attachments too
}

TEST_F(FilterEngineTest, ExtractIntoAMissingFolderIsSilentAndTheOtherActionsRun) {
    const auto m = AddMessage(inbox);
    AddAttachment(m, "a.txt", "a");
    AddRule("save", "", Actions({Action("extract", "/nonexistent/quillbay", ecOverwrite), Action("move", "", folderA)}));

    engine.Prepare(1);
    engine.SortMessage(m);

    EXPECT_FALSE(fs::exists("/nonexistent"));
    EXPECT_EQ(FolderOf(m), folderA);
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(filtered.size(), 1u);
}

TEST_F(FilterEngineTest, ExtractWithAnEmptyFolderWritesIntoTheCurrentDirectory) {
    const std::string folder = NewTempFolder("extract-cwd");
    const auto m = AddMessage(inbox);
    AddAttachment(m, "here.txt", "x");
    AddRule("save", "", Actions({Action("extract", "", ecSkip)}));
    const auto saved = fs::current_path();
    fs::current_path(folder);
    engine.Prepare(1);
    engine.SortMessage(m);
    fs::current_path(saved);
    EXPECT_EQ(ReadFile(folder + "/here.txt"), "x");
}

}  // namespace
}  // namespace qb::test
