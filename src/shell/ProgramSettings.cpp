/*
 * Keeps the program's options in the Icon and Program sections of an INI file. Load reads each
 * option with its own default. Save writes them back one key at a time, and each write rereads and
 * rewrites the file. RunConverter starts the configured converter program through ShellOpen.
 */
#include "shell/ProgramSettings.h"

#include <filesystem>

#include "shell/AppPaths.h"
#include "shell/Func.h"
#include "shell/IniFile.h"
#include "shell/StoreSettings.h"
#include "text/Cp1251.h"

namespace qb {

namespace {
bool isBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
}  // namespace

// A path of only blanks, tabs or line breaks counts as empty.
TProgramSettings::TProgramSettings(const std::string& path)
    : path_(isBlank(path) ? ExecutableFolder() + "options.ini" : path) {}

void TProgramSettings::Load() {
    IniFile ini(path_);
    AlwaysShowIcon = ini.ReadBool("Icon", "AlwaysShowIcon", false);
    MinimizeToTray = ini.ReadBool("Icon", "MinimizeToTray", false);
    MinimizeOnClose = ini.ReadBool("Icon", "MinimizeOnClose", false);
    FewCopyesOfProgram = ini.ReadBool("Program", "FewCopyesOfProgram", false);
    // These defaults (true, true, 3) differ from the members' initial values, so an object that
    // was never loaded is not the same as one loaded from an empty file.
    AutoChekMails = ini.ReadBool("Program", "AutoChekMails", true);
    AutoCheckMinutes = ini.ReadBool("Program", "AutoCheckMinutes", true);
    AutoCheckInterval = static_cast<int>(ini.ReadInteger("Program", "AutoCheckInterval", 3));
    AutoConvert = ini.ReadBool("Program", "AutoConvert", false);
    AnimateMails = ini.ReadBool("Program", "AnimateMails", false);
    ConverterPath = ini.ReadString("Program", "ConverterPath", "C:\\Norvanta\\Tarvix\\TarvixNew.exe");
    ConverterParams = ini.ReadString("Program", "ConverterParams", "c");
}

void TProgramSettings::Save() const {
    // The options share the file with the store's login.
    KeepStorePasswordPrivate(path_);
    IniFile ini(path_);
    ini.WriteBool("Icon", "AlwaysShowIcon", AlwaysShowIcon);
    ini.WriteBool("Icon", "MinimizeToTray", MinimizeToTray);
    ini.WriteBool("Icon", "MinimizeOnClose", MinimizeOnClose);
    ini.WriteBool("Program", "FewCopyesOfProgram", FewCopyesOfProgram);
    ini.WriteBool("Program", "AutoChekMails", AutoChekMails);
    ini.WriteBool("Program", "AutoCheckMinutes", AutoCheckMinutes);
    ini.WriteInteger("Program", "AutoCheckInterval", AutoCheckInterval);
    ini.WriteBool("Program", "AutoConvert", AutoConvert);
    ini.WriteBool("Program", "AnimateMails", AnimateMails);
    ini.WriteString("Program", "ConverterPath", ConverterPath);
    ini.WriteString("Program", "ConverterParams", ConverterParams);
}

std::string TProgramSettings::RunConverter() const {
    if (!AutoConvert) return {};
    const std::string file = DiskPath(ConverterPath);
    std::error_code ec;
    // The error_code overload does not throw. A folder, or a path that cannot be checked, counts
    // as missing, and the message names the configured path.
    if (!std::filesystem::is_regular_file(file, ec)) return W("Конвертер не найден: ") + ConverterPath;
    std::string error;
    if (!ShellOpen(file, DiskPath(ConverterParams), error)) return W("Конвертер не запущен: ") + error;
    return {};
}

}  // namespace qb
