/*
 * Turns attachment names taken from a message into single file-name components, and writes
 * attachment bytes to disk, either into a new temporary file or over a path the user chose.
 * SanitizeAttachmentName does the cleaning, and AttachmentFileName adds a fallback name when
 * nothing is left. WriteTempAttachment converts that Windows-1251 name to UTF-8, then tries
 * numbered variants until one can be created exclusively. Both writers report failure by throwing
 * Error.
 */
#include "mail/AttachmentFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "shell/Func.h"
#include "text/Cp1251.h"
#include "text/Error.h"

namespace qb::mail {

namespace {

// Names tried for one attachment before giving up.
constexpr int kMaxTempNames = 1000;

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string_view trimDotsAndBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == '.' || s.front() == ' ')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.remove_suffix(1);
    return s;
}

// Splits "name.ext" into "name" and ".ext" (no extension for a name without a dot).
std::pair<std::string, std::string> splitExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

// Loops because write may accept only part of the buffer. An interrupted call is retried, and a
// zero or negative count throws.
void writeAll(int fd, std::string_view data, const std::string& path) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Error(W("Не удалось записать в файл ") + Utf8ToCp1251(path));
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

std::string SanitizeAttachmentName(std::string_view name) {
    const std::size_t sep = name.find_last_of("/\\:");
    // Only the text after the last separator is kept, so "..\..\a.exe" becomes "a.exe" before any
    // other check runs.
    if (sep != std::string_view::npos) name.remove_prefix(sep + 1);
    std::string clean;
    for (char c : name)
        if (!isControl(static_cast<unsigned char>(c))) clean.push_back(c);
    clean = std::string(trimDotsAndBlanks(clean));
    if (clean.size() <= kMaxAttachmentName) return clean;
    // A name that is too long is cut here. A 130-byte name ending ".pdf" keeps ".pdf" and a base
    // cut to 116 bytes, 120 in all. An extension over 60 bytes is dropped, and the base alone is
    // cut to 120.
    auto [base, ext] = splitExtension(clean);
    if (ext.size() > kMaxAttachmentName / 2) ext.clear();
    base.resize(kMaxAttachmentName - ext.size());
    // Trimming again removes any dots or blanks that the cut left at the end of the base.
    return std::string(trimDotsAndBlanks(base)) + ext;
}

std::string AttachmentFileName(std::string_view name, std::string_view subType) {
    std::string clean = SanitizeAttachmentName(name);
    if (!clean.empty()) return clean;
    return W(subType == "html" ? "Письмо.html" : "Письмо.txt");
}

std::string WriteTempAttachment(std::string_view data, std::string_view name, std::string_view subType) {
    std::string folder;
    GetTempDir(folder);
    const auto [base, ext] = splitExtension(Cp1251ToUtf8(AttachmentFileName(name, subType)));
    for (int n = 0; n < kMaxTempNames; ++n) {
        // The first try uses the plain name, and later tries insert "~n" before the extension:
        // "report.pdf", then "report~1.pdf", and so on.
        const std::string path = folder + base + (n == 0 ? std::string() : "~" + std::to_string(n)) + ext;
        // O_EXCL with O_NOFOLLOW: a file or link someone placed there beforehand is never
        // written through.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a name already taken moves on to the next number; any other open error stops at
            // once.
            if (errno == EEXIST) continue;
            throw Error(W("Не удалось создать файл ") + Utf8ToCp1251(path) + ": " + std::strerror(errno));
        }
        try {
            // A failed write closes and removes the half-written file before the error goes on.
            writeAll(fd, data, path);
        } catch (...) {
            ::close(fd);
            ::unlink(path.c_str());
            throw;
        }
        if (::close(fd) != 0) throw Error(W("Не удалось записать в файл ") + Utf8ToCp1251(path));
        return path;
    }
    throw Error(W("Не удалось создать временный файл для ") + std::string(name));
}

void SaveAttachmentFile(std::string_view data, const std::string& path) {
    // trunc replaces any existing content. The stream is checked again after close, so an error
    // that shows up while flushing still throws.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw Error(W("Не удалось открыть файл ") + Utf8ToCp1251(path));
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) throw Error(W("Не удалось записать в файл ") + Utf8ToCp1251(path));
}

}  // namespace qb::mail
