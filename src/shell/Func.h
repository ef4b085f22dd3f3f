#pragma once
// Free-standing utilities shared by the subsystems. Text arguments and results are
// Windows-1251 bytes; file paths are the platform's (UTF-8) paths.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/Error.h"

namespace qb {

// Appends "dd.mm.yyyy hh:nn:ss - " + text + CR LF to the file, creating it when
// missing. The text stays on its line: its line breaks and control bytes become blanks
// (FoldLineBreaks). Errors reach the caller.
void AppendLogLine(const std::string& path, std::string_view text);

// Keeps the last `limit` bytes of the file, from just after the first LF among them;
// a file below the limit is left alone. Errors are swallowed unless raiseErrors.
void TrimLogFile(const std::string& path, std::uintmax_t limit, bool raiseErrors);

// Opens the file with the desktop's associated program (verb "open"), or starts it
// when it is an executable program, with the parameters split at blanks. On failure
// returns false with the Russian text of the Windows shell code that matches: a
// missing file is code 2, no program for it code 31.
bool ShellOpen(const std::string& file, const std::string& parameters, std::string& errorText);
// The Russian error text of a shell result code.
std::string ShellErrorText(int code);

// The path itself when free, else base + separator + n + extension for the first free
// n in 0..99999; raises "Too Much Files Found!!!" after that.
void UniqueFileName(const std::string& path, const std::string& separator, std::string& result);

// Trims the path and makes it end with exactly one "/" (dropTrailing false) or none.
void NormalizeFolderPath(std::string& path, bool dropTrailing);

// The system's temporary folder, ending with "/".
void GetTempDir(std::string& folder);

// Creates or replaces the file with the text's bytes.
void SaveTextToFile(std::string_view text, const std::string& path);

// Replaces, pair by pair in order, every occurrence of pair.first by pair.second.
void ReplaceAllPairs(std::string_view text, const std::vector<std::pair<std::string, std::string>>& pairs,
                     std::string& result);

// Option bits of RegexMatchAll.
enum RegexOption : int {
    kRegexCaseless = 1,
    kRegexMultiline = 2,
    kRegexDotAll = 4,
    kRegexExtended = 8,
    kRegexAnchored = 16,
    kRegexUngreedy = 32,
    kRegexNoAutoCapture = 64,
};
// Every non-empty match from left to right, one line per match of its groups 1..n
// joined by TAB, each line ended by CR LF. Throws qb::Error on a bad pattern.
void RegexMatchAll(std::string_view subject, std::string_view pattern, int options, std::string& result);

// Field `index` (from 0) of the text split at every occurrence of the delimiter.
void ExtractField(std::string_view text, std::string_view delimiter, int index, std::string& result);

// mode 0: case-insensitive, mode 1: case-sensitive, by the Russian locale's order;
// negative, 0 or positive. Any other mode returns 0.
int CompareTextMode(std::string_view a, std::string_view b, int mode);

// A fixed-point value with four decimal places (1.5 is 15000) written with exactly
// `decimals` decimals and "." as separator; "0" on error.
void FormatFixed(int decimals, std::int64_t value, std::string& text);

}  // namespace qb
