/*
 * Shell helpers for the rest of the program: timestamped log lines and log trimming, opening files
 * and starting programs, unique file names, folder paths, and text helpers for pair replacement,
 * regex extraction, field splitting, Windows-1251 comparison and fixed-point formatting. The
 * functions keep no shared state. A failure is reported by throwing Error, through an errorText
 * out-parameter, or is dropped quietly, depending on the function. Many of them return their
 * result through a reference parameter, which they overwrite.
 */
#include "shell/Func.h"

#include <pcre2.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "text/Case1251.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "text/OneLine.h"
#include "text/Trim.h"

// posix_spawnp takes the environment block explicitly, so the current process's environment is
// passed on to started programs.
extern char** environ;

namespace fs = std::filesystem;

namespace qb {

// Writes one line in the form "stamp - text" followed by CRLF. Line breaks inside text are folded,
// so one call always adds exactly one line to the file.
void AppendLogLine(const std::string& path, std::string_view text) {
    std::string line = FormatStamp(NowLocalParts()) + " - ";
    line += FoldLineBreaks(text);
    line += "\r\n";
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) throw Error(W("Не удалось открыть файл ") + path);
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.close();
    // Checking after close() catches a failed write or flush as well as a failed open.
    if (!out) throw Error(W("Не удалось записать в файл ") + path);
}

// Keeps the last limit bytes of the file, starting from the first full line. For example, with a
// limit of 1000 on a 5000-byte file, bytes 4000 to 4999 are read and everything up to and
// including their first newline is dropped. A file smaller than the limit is left untouched.
void TrimLogFile(const std::string& path, std::uintmax_t limit, bool raiseErrors) {
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw Error(W("Не удалось открыть файл ") + path);
        in.seekg(0, std::ios::end);
        std::uintmax_t size = static_cast<std::uintmax_t>(in.tellg());
        if (size < limit) return;
        in.seekg(static_cast<std::streamoff>(size - limit));
        std::string tail(limit, '\0');
        in.read(tail.data(), static_cast<std::streamsize>(limit));
        tail.resize(static_cast<size_t>(in.gcount()));
        in.close();
        size_t lf = tail.find('\n');
        // If the tail holds no newline it is kept whole, even though it may begin partway through
        // a line.
        std::string_view keep = lf == std::string::npos ? std::string_view(tail) : std::string_view(tail).substr(lf + 1);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(keep.data(), static_cast<std::streamsize>(keep.size()));
        if (!out) throw Error(W("Не удалось записать в файл ") + path);
    } catch (...) {
        // When raiseErrors is false, every failure, including a missing file, is dropped quietly.
        if (raiseErrors) throw;
    }
}

// Maps a numeric failure code to its user-facing text. ShellOpen uses codes 2, 3, 5 and 31; any
// code without its own case is shown with its number.
std::string ShellErrorText(int code) {
    switch (code) {
        case 0: return W("Оперативной системе не хватает памяти или ресурсов. (0)");
        case 2: return W("Указаный файл не найден. (2)");
        case 3: return W("Указаный путь не найден. (3)");
        case 5: return W("Операционная система отказывает в доступе к указаному файлу. (5)");
        case 8: return W("Не достаточно памяти для завершения операции. (8)");
        case 11: return W(".EXE файл не рабочий (не Win32 .EXE или ошибка в .EXE образе). (11)");
        case 26: return W("Нарушение совместного доступа. (26)");
        case 27: return W("Имя ассоциированного файла не полное или не правильное. (27)");
        case 28: return W("Транзакция динамического обмена данными не может быть завершена потому что истекло время ожидания ответа. (28)");
        case 29: return W("Транзакция динамического обмена данными провалилась. (29)");
        case 30: return W("Транзакция динамического обмена данными (DDE transaction) не может быть завершена потому что выпоняются другие DDE транзакции. (30)");
        case 31: return W("Нет приложений ассоциированных с данным расширением файла. (31)");
        case 32: return W("Указаная DLL библиотека не найдена. (32)");
        default: return W("Неопознанная ошибка ShellExecute. (") + std::to_string(code) + ")";
    }
}

namespace {

// Starts argv[0] (searched on PATH) and returns its pid, or -1. The program starts with
// no signal blocked and the usual dispositions: this process blocks the stop signals
// in every thread (they are taken by a thread of its own) and ignores SIGPIPE, and a
// started program would otherwise inherit both and could not be stopped.
pid_t spawn(const std::vector<std::string>& args) {
    // argv points into the strings of args, so args must stay alive until posix_spawnp returns,
    // which it does before this function ends.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return -1;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGPIPE}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// Splits on runs of whitespace with no quote handling, so a parameter that contains a blank
// becomes two arguments.
std::vector<std::string> splitBlanks(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

}  // namespace

bool ShellOpen(const std::string& file, const std::string& parameters, std::string& errorText) {
    std::error_code ec;
    // A missing file gives code 2 when its folder exists and code 3 when the folder is missing as
    // well.
    if (!fs::exists(file, ec)) {
        errorText = ShellErrorText(fs::exists(fs::path(file).parent_path(), ec) ? 2 : 3);
        return false;
    }
    // A regular file with execute permission is started directly and is not waited for; any other
    // existing file, such as a folder or a document, is handed to xdg-open.
    if (fs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0) {
        std::vector<std::string> args{file};
        for (auto& p : splitBlanks(parameters)) args.push_back(p);
        pid_t pid = spawn(args);
        if (pid < 0) {
            errorText = ShellErrorText(5);
            return false;
        }
        // Nobody waits for the program itself; reap it in the background.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        return true;
    }
    // xdg-open is waited for, and any failure to start it, abnormal end or nonzero exit status is
    // reported as code 31.
    pid_t pid = spawn({"xdg-open", file});
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        errorText = ShellErrorText(31);
        return false;
    }
    return true;
}

// Returns path unchanged when nothing exists there. Otherwise a number is inserted before the
// extension: "dir/report.txt" with separator "_" tries "dir/report_0.txt", then
// "dir/report_1.txt", and so on up to 99999 before it throws.
void UniqueFileName(const std::string& path, const std::string& separator, std::string& result) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        result = path;
        return;
    }
    fs::path p(path);
    std::string ext = p.extension().string();
    std::string base = path.substr(0, path.size() - ext.size());
    for (int n = 0; n < 100000; ++n) {
        std::string candidate = base + separator + std::to_string(n) + ext;
        if (!fs::exists(candidate, ec)) {
            result = candidate;
            return;
        }
    }
    throw Error("Too Much Files Found!!!");
}

namespace {
std::string trimmed(std::string_view s) { return std::string(TrimControls(s)); }
}  // namespace

// Trims control characters and makes sure the path ends in '/'; with dropTrailing the final '/' is
// then removed, so "a/b/" and "a/b" both become "a/b". An empty path stays empty.
void NormalizeFolderPath(std::string& path, bool dropTrailing) {
    path = trimmed(path);
    if (!path.empty() && path.back() != '/') path += '/';
    if (dropTrailing && !path.empty()) path.pop_back();
}

// Uses TMPDIR when it is set and not empty, otherwise the system temporary folder, and always ends
// the result with '/'.
void GetTempDir(std::string& folder) {
    const char* tmp = std::getenv("TMPDIR");
    folder = trimmed(tmp && *tmp ? tmp : fs::temp_directory_path().string());
    if (folder.empty() || folder.back() != '/') folder += '/';
}

void SaveTextToFile(std::string_view text, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw Error(W("Не удалось записать в файл ") + path);
}

// The pairs are applied one after another, each to the output of the previous one, so a later pair
// can rewrite text that an earlier pair inserted. Within a pair, matches are found left to right
// and do not overlap. Pairs with an empty search text are skipped.
void ReplaceAllPairs(std::string_view text, const std::vector<std::pair<std::string, std::string>>& pairs,
                     std::string& result) {
    result.assign(text);
    for (const auto& [from, to] : pairs) {
        if (from.empty()) continue;
        std::string out;
        size_t pos = 0;
        for (size_t hit; (hit = result.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
            out.append(result, pos, hit - pos);
            out += to;
        }
        out.append(result, pos);
        result = std::move(out);
    }
}

// Emits one CRLF-terminated line per match, holding the capture groups joined by tabs. A group
// that did not take part in the match is left empty, and a pattern with no groups produces one
// empty line per match. A pattern that fails to compile throws Error with the message and its
// offset.
void RegexMatchAll(std::string_view subject, std::string_view pattern, int options, std::string& result) {
    uint32_t flags = 0;
    if (options & kRegexCaseless) flags |= PCRE2_CASELESS;
    if (options & kRegexMultiline) flags |= PCRE2_MULTILINE;
    if (options & kRegexDotAll) flags |= PCRE2_DOTALL;
    if (options & kRegexExtended) flags |= PCRE2_EXTENDED;
    if (options & kRegexAnchored) flags |= PCRE2_ANCHORED;
    if (options & kRegexUngreedy) flags |= PCRE2_UNGREEDY;
    if (options & kRegexNoAutoCapture) flags |= PCRE2_NO_AUTO_CAPTURE;

    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> cctx(
        pcre2_compile_context_create(nullptr), pcre2_compile_context_free);
    // With NEWLINE_ANY, CR, LF and CRLF all count as line ends for ^, $ and dot.
    pcre2_set_newline(cctx.get(), PCRE2_NEWLINE_ANY);
    int err = 0;
    PCRE2_SIZE errOffset = 0;
    std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &err, &errOffset,
                      cctx.get()),
        pcre2_code_free);
    if (!code) {
        PCRE2_UCHAR msg[256];
        pcre2_get_error_message(err, msg, sizeof msg);
        throw Error(std::string(reinterpret_cast<char*>(msg)) + " at " + std::to_string(errOffset));
    }
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
        pcre2_match_data_create_from_pattern(code.get(), nullptr), pcre2_match_data_free);
    uint32_t groups = 0;
    pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
    result.clear();
    PCRE2_SIZE start = 0;
    // PCRE2_NOTEMPTY rejects empty matches, so every match ends past start and the loop always
    // moves forward. The loop stops at the first failed match or error.
    while (start <= subject.size()) {
        int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                             PCRE2_NOTEMPTY, md.get(), nullptr);
        if (rc < 0) break;
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
        std::string line;
        for (uint32_t g = 1; g <= groups; ++g) {
            if (g > 1) line += '\t';
            // Groups numbered rc or higher are unset beyond the ones the match filled in, so they
            // are checked against rc before the offset vector is read.
            if (static_cast<int>(g) < rc && ov[2 * g] != PCRE2_UNSET)
                line.append(subject.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
        }
        result += line;
        result += "\r\n";
        start = ov[1];
    }
}

// Returns the field at a zero-based index. For example, "a;b;c" with ";" gives "b" for index 1 and
// an empty result for index 5 or for a negative index. With an empty delimiter the whole text is
// field 0.
void ExtractField(std::string_view text, std::string_view delimiter, int index, std::string& result) {
    result.clear();
    if (index < 0) return;
    if (delimiter.empty()) {
        if (index == 0) result.assign(text);
        return;
    }
    size_t pos = 0;
    for (int i = 0; i < index; ++i) {
        size_t hit = text.find(delimiter, pos);
        if (hit == std::string_view::npos) return;
        pos = hit + delimiter.size();
    }
    size_t end = text.find(delimiter, pos);
    result.assign(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
}

// Mode 0 compares without regard to case. Mode 1 does the same and then breaks ties by case. Any
// other mode treats the texts as equal.
int CompareTextMode(std::string_view a, std::string_view b, int mode) {
    // Both sides compare as zero-terminated texts.
    a = a.substr(0, a.find('\0'));
    b = b.substr(0, b.find('\0'));
    if (mode == 0) return CompareNoCase1251(a, b);
    if (mode != 1) return 0;
    int primary = CompareNoCase1251(a, b);
    if (primary != 0) return primary;
    // Same letters: lower case sorts before upper case, as the locale orders them.
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca == cb) continue;
        // At the first byte that differs, the side whose byte is already lower case sorts first.
        bool aLower = LowerCp1251(ca) == ca;
        return aLower ? -1 : 1;
    }
    return 0;
}

// value is a fixed-point amount in units of 10^-4, written with the given number of decimals. For
// example, 12345 with 2 decimals gives "1.23", and 19999 with 2 decimals rounds up to 2.00 and is
// written "2.00". Outside 0 to 18 decimals the text is "0".
void FormatFixed(int decimals, std::int64_t value, std::string& text) {
    if (decimals < 0 || decimals > 18) {
        text = "0";
        return;
    }
    bool negative = value < 0;
    // Work in units of 10^-4, rounding half away from zero when fewer decimals are shown.
    unsigned long long units = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    unsigned long long whole = units / 10000, frac = units % 10000;
    std::string fracText;
    if (decimals >= 4) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04llu", frac);
        // More than 4 decimals only pads the four stored digits with zeros.
        fracText = buf + std::string(decimals - 4, '0');
    } else {
        unsigned long long div = 1;
        for (int i = decimals; i < 4; ++i) div *= 10;
        unsigned long long scaled = (frac + div / 2) / div;
        unsigned long long limit = 1;
        for (int i = 0; i < decimals; ++i) limit *= 10;
        if (scaled >= limit) {
            whole += 1;
            scaled -= limit;
        }
        if (decimals > 0) {
            std::string digits = std::to_string(scaled);
            fracText = std::string(decimals - digits.size(), '0') + digits;
        }
    }
    // The minus sign is dropped when the shown digits are all zero, so -4 with 2 decimals gives
    // "0.00", not "-0.00".
    text = (negative && (whole != 0 || fracText.find_first_not_of('0') != std::string::npos)) ? "-" : "";
    text += std::to_string(whole);
    if (decimals > 0) text += "." + fracText;
}

}  // namespace qb
