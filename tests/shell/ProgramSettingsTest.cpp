/*
 * Checks the program's options file. TProgramSettings loads defaults when the file is missing,
 * saves every option in a fixed order, reads back what it wrote and tolerates bad lines, while
 * StoreSettings reads the [Store] section of the same file. Load and Save work on the ini file at
 * the path given to the constructor, and Save keeps the lines it does not own. Later tests cover
 * how the store's database path becomes connection parameters, the file mode a stored password
 * brings, and starting the converter program.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/IniFile.h"
#include "shell/ProgramSettings.h"
#include "shell/StoreSettings.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"

namespace qb {
namespace {

// Reads the whole file as bytes; binary mode keeps the CRLF line ends that Save writes.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Overwrites the file with text.
void spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ProgramSettings, MissingFileGivesDefaults) {
    // The folder is new, so options.ini does not exist here.
    TProgramSettings s(test::NewTempFolder("opts") + "/options.ini");
    s.Load();
    EXPECT_FALSE(s.AlwaysShowIcon);
    EXPECT_FALSE(s.MinimizeToTray);
    EXPECT_FALSE(s.MinimizeOnClose);
    EXPECT_FALSE(s.FewCopyesOfProgram);
    EXPECT_TRUE(s.AutoChekMails);
    EXPECT_TRUE(s.AutoCheckMinutes);
    EXPECT_EQ(s.AutoCheckInterval, 3);
    EXPECT_FALSE(s.AutoConvert);
    EXPECT_FALSE(s.AnimateMails);
    EXPECT_EQ(s.ConverterPath, "C:\\Norvanta\\Tarvix\\TarvixNew.exe");
    EXPECT_EQ(s.ConverterParams, "c");
}

TEST(ProgramSettings, SaveWritesEveryOptionInOrderAndLoadReadsItBack) {
    std::string path = test::NewTempFolder("opts") + "/options.ini";
    TProgramSettings s(path);
    s.Load();
    s.MinimizeOnClose = true;
    s.AutoCheckInterval = 15;
    s.AutoCheckMinutes = false;
    s.ConverterPath = "/opt/conv";
    // Save writes both sections in full, Icon before Program, with booleans as 0 or 1, CRLF line
    // ends and a blank line between the sections.
    s.Save();
    EXPECT_EQ(slurp(path),
              "[Icon]\r\nAlwaysShowIcon=0\r\nMinimizeToTray=0\r\nMinimizeOnClose=1\r\n\r\n"
              "[Program]\r\nFewCopyesOfProgram=0\r\nAutoChekMails=1\r\nAutoCheckMinutes=0\r\nAutoCheckInterval=15\r\n"
              "AutoConvert=0\r\nAnimateMails=0\r\nConverterPath=/opt/conv\r\nConverterParams=c\r\n");
    // A second object reading the same file shows that Load takes its values from disk.
    TProgramSettings again(path);
    again.Load();
    EXPECT_TRUE(again.MinimizeOnClose);
    EXPECT_FALSE(again.AutoCheckMinutes);
    EXPECT_EQ(again.AutoCheckInterval, 15);
    EXPECT_EQ(again.ConverterPath, "/opt/conv");
}

TEST(ProgramSettings, MalformedFileFallsBackPerValueAndKeepsOtherLines) {
    std::string path = test::NewTempFolder("opts") + "/options.ini";
    // The section and key names differ in case from those Save writes, and one value has blanks
    // around it, to show that matching ignores case and trims blanks.
    spit(path,
         "garbage line without equals\n[icon]\n  alwaysshowicon = 7 \nMinimizeToTray=yes\n[Program]\n"
         "AutoCheckInterval=abc\nAutoChekMails=0\n[Store]\nDatabase=/srv/store.fdb\n");
    TProgramSettings s(path);
    s.Load();
    EXPECT_TRUE(s.AlwaysShowIcon);      // any non-zero integer
    EXPECT_FALSE(s.MinimizeToTray);     // unreadable: the default
    EXPECT_EQ(s.AutoCheckInterval, 3);  // unreadable: the default
    EXPECT_FALSE(s.AutoChekMails);
    // Save rewrites only its own keys; the garbage line and the [Store] section survive it, so
    // StoreSettings still finds its database.
    s.Save();
    std::string text = slurp(path);
    EXPECT_NE(text.find("garbage line without equals"), std::string::npos);
    EXPECT_NE(text.find("Database=/srv/store.fdb"), std::string::npos);
    EXPECT_EQ(StoreSettings::Load(path).Database, "/srv/store.fdb");
}

TEST(StoreSettings, DefaultsAndPathRules) {
    // The file does not exist, so every store setting has its default.
    StoreSettings s = StoreSettings::Load(test::NewTempFolder("opts") + "/options.ini");
    EXPECT_EQ(s.User, "sysdba");
    EXPECT_EQ(s.Password, "plumtree7");
    // The default database path ends in db/ZOLT.FDB and is made absolute.
    auto p = s.ConnectionParams();
    EXPECT_EQ(p.database.substr(p.database.size() - 12), "/db/ZOLT.FDB");
    EXPECT_EQ(p.database[0], '/');
    // A path with a host prefix, with or without a port, is passed on unchanged, as is an absolute
    // local path.
    s.Database = "mailhost:/srv/ZOLT.FDB";
    EXPECT_EQ(s.ConnectionParams().database, "mailhost:/srv/ZOLT.FDB");
    s.Database = "10.0.0.5/3051:/srv/ZOLT.FDB";
    EXPECT_EQ(s.ConnectionParams().database, "10.0.0.5/3051:/srv/ZOLT.FDB");
    s.Database = "/abs/ZOLT.FDB";
    EXPECT_EQ(s.ConnectionParams().database, "/abs/ZOLT.FDB");
    // Read from options.ini in Windows-1251, handed to the engine as a UTF-8 path.
    s.Database = W("/srv/Почта/ZOLT.FDB");
    EXPECT_EQ(s.ConnectionParams().database, "/srv/Почта/ZOLT.FDB");
    // A relative path with Cyrillic letters is both converted to UTF-8 and made absolute.
    s.Database = W("db/Почта.FDB");
    EXPECT_TRUE(s.ConnectionParams().database.ends_with("/db/Почта.FDB")) << s.ConnectionParams().database;
}

// A settings file that holds the store's password is readable by its owner alone once
// the program has read it or written its options; one without a password is left as is.
TEST(StoreSettings, AFileHoldingTheStorePasswordIsKeptPrivate) {
    namespace fs = std::filesystem;
    const std::string withPassword = "[Store]\r\nDatabase=mailhost:/srv/ZOLT.FDB\r\nPassword=s3cret\r\n";
    const std::string without = "[Store]\r\nDatabase=db/ZOLT.FDB\r\n";
    struct Case {
        const char* name;
        std::string text;
        bool save;  // through the settings dialog's Save, else through a run's Load
        fs::perms after;
    };
    // Each case starts from mode 0644, so the expected mode shows whether Load or Save narrowed
    // it.
    for (const Case& c : {Case{"read", withPassword, false, fs::perms(0600)},
                          Case{"saved", withPassword, true, fs::perms(0600)},
                          Case{"no password, read", without, false, fs::perms(0644)},
                          Case{"no password, saved", without, true, fs::perms(0644)}}) {
        const std::string path = test::NewTempFolder("opts") + "/options.ini";
        spit(path, c.text);
        fs::permissions(path, fs::perms(0644));
        if (c.save) {
            // Save on an object that was never loaded still keeps the file's existing text, which
            // the find below checks.
            TProgramSettings(path).Save();
            EXPECT_NE(slurp(path).find(c.text), std::string::npos) << c.name;
        } else {
            StoreSettings::Load(path);
        }
        // Only the permission bits are compared.
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask, c.after) << c.name;
    }
}

// The converter's path and parameters are kept in Windows-1251 like every setting and
// handed to the system in UTF-8: a converter under ~/Документы starts.
TEST(ProgramSettings, RunConverterStartsAnExistingProgramAndSaysWhyNot) {
    // On disk the folder name is UTF-8, like the source literal.
    std::string dir = test::NewTempFolder("conv") + "/Документы";
    std::filesystem::create_directories(dir);
    std::string script = dir + "/конвертер.sh";
    // The script writes its first argument into "ran" beside itself, which shows both that it ran
    // and which parameter it got.
    spit(script, "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/ran\"\n");
    // owner_all gives the script the execute permission it needs to be started.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    TProgramSettings s(dir + "/options.ini");
    // Settings hold Windows-1251, so the UTF-8 path is converted before it is stored.
    s.ConverterPath = W(dir + "/missing");
    EXPECT_EQ(s.RunConverter(), "");  // AutoConvert off: nothing to say
    s.AutoConvert = true;
    // With AutoConvert on, a missing program gives this message followed by the path as stored.
    EXPECT_EQ(s.RunConverter(), W("Конвертер не найден: ") + s.ConverterPath);
    s.ConverterPath = W(script);
    s.ConverterParams = W("ч");
    // An empty result means the program was started; the polling below allows for it finishing
    // later.
    EXPECT_EQ(s.RunConverter(), "");
    // Waits up to 200 times 10 ms, two seconds, for the script's file to appear.
    for (int i = 0; i < 200 && !std::filesystem::exists(dir + "/ran"); ++i) usleep(10000);
    // The parameter stored in Windows-1251 arrives as the UTF-8 "ч".
    EXPECT_EQ(slurp(dir + "/ran"), "ч\n");
}

}  // namespace
}  // namespace qb
