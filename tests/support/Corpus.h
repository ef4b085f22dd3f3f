#pragma once
// The real-world messages of ../shared/corpus, read where they lie.

#include <filesystem>
#include <string>
#include <vector>

namespace qb::test {

// Every message file (*.eml) of the corpus, sorted by path; empty without a corpus.
std::vector<std::filesystem::path> CorpusMessages();
// A file's bytes as they are.
std::string ReadFileBytes(const std::filesystem::path& path);

}  // namespace qb::test
