#include "rules/FilterEngineExtract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/Func.h"
#include "text/Cp1251.h"
#include "text/Error.h"

namespace qb {

namespace {

constexpr mode_t kFileMode = 0666;  // narrowed by the umask
constexpr const char* kRenameSeparator = "~";

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw Error(what + ": " + std::strerror(errno));
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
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

TAttachmentFolder::TAttachmentFolder(const std::string& path) {
    std::string folder = Trim(path);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    prefix_ = folder;
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) ThrowErrno(folder);
}

TAttachmentFolder::~TAttachmentFolder() {
    if (fd_ >= 0) ::close(fd_);
}

std::string TAttachmentFolder::Write(const std::string& name, const std::string& data, int collision) {
    const std::string bare = AttachmentFileName(name);
    if (bare.empty()) return {};
    // A single path component from here on: openat() below cannot leave the folder.
    std::string fileName = Cp1251ToUtf8(bare);
    switch (collision) {
        case ecRename: {
            std::string path;
            UniqueFileName(prefix_ + fileName, kRenameSeparator, path);
            return WriteNew(path.substr(prefix_.size()), data);
        }
        case ecOverwrite:
            return Replace(fileName, data);
        case ecSkip: {
            struct stat st;
            if (::fstatat(fd_, fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return {};
            try {
                return WriteNew(fileName, data);
            } catch (const Error&) {
                // Taken between the test and the creation: still a skip.
                if (::fstatat(fd_, fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return {};
                throw;
            }
        }
        default:
            return {};
    }
}

// Creates the file; fails when anything (a symbolic link included) has the name.
std::string TAttachmentFolder::WriteNew(const std::string& fileName, const std::string& data) {
    const int fd = ::openat(fd_, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0) ThrowErrno(prefix_ + fileName);
    FillNewFile(fd_, fd, fileName, data);
    return fileName;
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
