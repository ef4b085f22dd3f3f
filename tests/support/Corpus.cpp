/*
 * Finds and reads the sample messages for corpus tests: CorpusMessages lists every .eml file under
 * the folder named by QB_CORPUS_DIR, and ReadFileBytes loads one file whole.
 */
#include "support/Corpus.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/TestStore.h"

namespace fs = std::filesystem;

namespace qb::test {

std::vector<fs::path> CorpusMessages() {
    TestRoot();  // fills in QB_CORPUS_DIR's default
    const char* dir = std::getenv("QB_CORPUS_DIR");
    std::vector<fs::path> files;
    // A missing folder means no corpus: the list is empty rather than an error.
    if (!dir || !fs::is_directory(dir)) return files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".eml") files.push_back(e.path());
    // Sorted so that the messages come in the same order on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// Binary read; a file that cannot be opened gives an empty string.
std::string ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace qb::test
