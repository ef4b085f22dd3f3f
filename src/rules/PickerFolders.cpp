/*
 * Joins folder captions into a backslash-separated path text beginning with two backslashes.
 */
#include "rules/PickerFolders.h"

namespace qb {

std::string PickerFolderPath(const std::vector<std::string>& captions) {
    std::string path = "\\\\";
    for (const std::string& caption : captions) path += caption + "\\";
    return path;
}

}  // namespace qb
