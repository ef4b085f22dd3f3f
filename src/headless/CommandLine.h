#pragma once
// The headless run's parameters: every command-line argument is one entry; entries of
// the form name=value are found by name (case ignored, the first match wins, the value
// is everything after the first "="). Entries without "=" are ignored. Arguments are
// converted from UTF-8 to Windows-1251, the code page of the store they are compared with.

#include <optional>
#include <string>
#include <vector>

namespace qb {

class CommandLine {
public:
    CommandLine(int argc, char** argv);
    explicit CommandLine(std::vector<std::string> entries) : entries_(std::move(entries)) {}

    // The value of the first entry named `name`, or nothing when no entry has it.
    std::optional<std::string> Value(const std::string& name) const;

private:
    std::vector<std::string> entries_;
};

}  // namespace qb
