#pragma once
// The program's own options in options.ini beside the executable.

#include <string>

namespace qb {

class TProgramSettings {
public:
    // An empty or blank path means options.ini in the executable's folder. Reads nothing.
    explicit TProgramSettings(const std::string& path = {});

    void Load();
    void Save() const;
    // Starts the converter when AutoConvert is on and ConverterPath names an existing
    // file, without waiting for it. Returns why it did not start (the file is missing,
    // or could not be started), empty when it started or AutoConvert is off.
    std::string RunConverter() const;

    const std::string& Path() const { return path_; }

    // Section Icon
    bool AlwaysShowIcon = false;
    bool MinimizeToTray = false;
    bool MinimizeOnClose = false;
    // Section Program
    bool FewCopyesOfProgram = false;
    bool AutoChekMails = false;
    bool AutoCheckMinutes = false;
    int AutoCheckInterval = 0;
    bool AutoConvert = false;
    bool AnimateMails = false;
    std::string ConverterPath;
    std::string ConverterParams;

private:
    std::string path_;
};

}  // namespace qb
