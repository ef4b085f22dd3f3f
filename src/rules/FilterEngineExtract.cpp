#include "rules/FilterEngineExtract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/Trim.h"

namespace qb {

namespace {

constexpr mode_t kFileMode = 0666;  // narrowed by the umask
constexpr const char* kRenameSeparator = "~";

// `what` is a UTF-8 path; the message is Windows-1251 like every other, and the
// system's text is the English one, which no process locale turns into another code page.
[[noreturn]] void ThrowErrno(const std::string& what) {
    const char* text = strerrordesc_np(errno);
    throw Error(Utf8ToCp1251(what) + ": " + (text ? text : "error " + std::to_string(errno)));
}

// More names than this ending in "~n" and the rename mode gives up.
constexpr int kMaxRenameNumber = 99999;

// The length of the longest start of s no longer than limit that ends between UTF-8
// characters.
std::size_t CharacterBoundary(const std::string& s, std::size_t limit) {
    if (limit >= s.size()) return s.size();
    while (limit > 0 && (static_cast<unsigned char>(s[limit]) & 0xC0) == 0x80) --limit;
    return limit;
}

// Writes all of `data` to `fd`.
void WriteAll(int fd, const std::string& data, const std::string& fileName) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(fileName);
        }
        done += static_cast<std::size_t>(n);
    }
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now, so that a failing close is reported.
    void Close(const std::string& fileName) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) ThrowErrno(fileName);
    }

private:
    int fd_;
};

// Writes a freshly created file; removes it again when writing fails, so that a
// half-written attachment is not left behind.
void FillNewFile(int dirFd, int fd, const std::string& fileName, const std::string& data) {
    FileDescriptor file(fd);
    try {
        WriteAll(file.Get(), data, fileName);
        file.Close(fileName);
    } catch (...) {
        ::unlinkat(dirFd, fileName.c_str(), 0);
        throw;
    }
}

}  // namespace

std::string AttachmentFileName(const std::string& storedName) {
    const auto slash = storedName.find_last_of("/\\");
    std::string name = slash == std::string::npos ? storedName : storedName.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) return {};
    return name;
}

std::string FitFileName(const std::string& name, const std::string& suffix, std::size_t limit) {
    std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > kMaxKeptExtension) dot = name.size();
    const std::string ext = name.substr(dot);
    std::string tail = suffix + ext;
    if (tail.size() >= limit) tail = tail.substr(0, CharacterBoundary(tail, limit / 2));
    return name.substr(0, CharacterBoundary(name, std::min(dot, limit - tail.size()))) + tail;
}

TAttachmentFolder::TAttachmentFolder(const std::string& path) {
    std::string folder(TrimControls(path));
    if (!folder.empty() && folder.back() != '/') folder += '/';
    prefix_ = folder;
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) ThrowErrno(folder);
    const long nameMax = ::fpathconf(fd_, _PC_NAME_MAX);
    if (nameMax > 0) nameMax_ = static_cast<std::size_t>(nameMax);
}

TAttachmentFolder::~TAttachmentFolder() {
    if (fd_ >= 0) ::close(fd_);
}

std::string TAttachmentFolder::Write(const std::string& name, const std::string& data, int collision) {
    const std::string bare = AttachmentFileName(name);
    if (bare.empty()) return {};
    // A single path component from here on: openat() below cannot leave the folder.
    const std::string fileName = FitFileName(Cp1251ToUtf8(bare), "", nameMax_);
    switch (collision) {
        case ecRename:
            return WriteRenamed(fileName, data);
        case ecOverwrite:
            return Replace(fileName, data);
        case ecSkip:
            return TryWriteNew(fileName, data) ? fileName : std::string();
        default:
            return {};
    }
}

bool TAttachmentFolder::TryWriteNew(const std::string& fileName, const std::string& data) {
    const int fd = ::openat(fd_, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        ThrowErrno(prefix_ + fileName);
    }
    FillNewFile(fd_, fd, fileName, data);
    return true;
}

// The name itself when free, else name~0.ext, name~1.ext, ... (UniqueFileName's rule).
// Whatever has a name, a dangling link included, makes it taken: the creation itself
// is the test, so nothing can slip in between.
std::string TAttachmentFolder::WriteRenamed(const std::string& fileName, const std::string& data) {
    if (TryWriteNew(fileName, data)) return fileName;
    int& next = nextFree_[fileName];
    for (; next <= kMaxRenameNumber; ++next) {
        const std::string candidate = FitFileName(fileName, kRenameSeparator + std::to_string(next), nameMax_);
        if (TryWriteNew(candidate, data)) {
            ++next;
            return candidate;
        }
    }
    throw Error("Too Much Files Found!!!");
}

// Writes a new file under a temporary name and renames it over the old one: the name
// then holds the new bytes, whatever it held before (a symbolic link is replaced, not
// followed), and an interrupted write leaves the old file as it was.
std::string TAttachmentFolder::Replace(const std::string& fileName, const std::string& data) {
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = ".qb-extract-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        fd = ::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
        if (fd < 0 && (errno != EEXIST || attempt >= 1000)) ThrowErrno(prefix_ + fileName);
    }
    FillNewFile(fd_, fd, temp, data);
    if (::renameat(fd_, temp.c_str(), fd_, fileName.c_str()) != 0) {
        const int saved = errno;
        ::unlinkat(fd_, temp.c_str(), 0);
        errno = saved;
        ThrowErrno(prefix_ + fileName);
    }
    return fileName;
}

}  // namespace qb
