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
    // file; does not wait for it and reports nothing.
    void RunConverter() const;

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
