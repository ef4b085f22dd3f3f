#pragma once

#include <string>

namespace qb {

// The folder of the running executable, with a trailing "/".
std::string ExecutableFolder();

// auto.log beside the executable, whatever the current folder is.
std::string AutoLogPath();

}  // namespace qb
