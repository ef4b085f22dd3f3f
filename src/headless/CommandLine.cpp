#include "headless/CommandLine.h"

#include "text/Case1251.h"

namespace qb {

CommandLine::CommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) entries_.emplace_back(argv[i]);
}

std::optional<std::string> CommandLine::Value(const std::string& name) const {
    for (const auto& entry : entries_) {
        size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        if (CompareNoCase1251(std::string_view(entry).substr(0, eq), name) == 0) return entry.substr(eq + 1);
    }
    return std::nullopt;
}

}  // namespace qb
