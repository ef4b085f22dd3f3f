#pragma once
// Writing a message's attachments into a folder for the extract action. The name stored
// with an attachment comes from the message, that is from its sender, so it is reduced
// to a bare file name and the file is made so that nothing is written outside the
// chosen folder: names that are empty, "." or ".." or hold a NUL byte are skipped, and
// a symbolic link planted in the folder never redirects a write.

#include <cstddef>
#include <string>
#include <unordered_map>

namespace qb {

// What to do when a file of the same name is already there.
enum TExtractCollision : int {
    ecRename = 0,     // write to name~0.ext, name~1.ext, ... (the first free one)
    ecOverwrite = 1,  // replace it
    ecSkip = 2,       // leave it and write nothing
};

// The file-name part of a stored attachment name: the text after the last "/" or "\".
// Empty when the name is unusable as a file name in a folder ("", ".", "..", a NUL).
std::string AttachmentFileName(const std::string& storedName);

// `name` (UTF-8) + `suffix` + its extension, cut to at most `limit` bytes: the part
// before the extension is shortened, at a character boundary. An extension longer than
// kMaxKeptExtension is no extension, so a name of dots cannot crowd out the rest.
std::string FitFileName(const std::string& name, const std::string& suffix, std::size_t limit);
constexpr std::size_t kMaxKeptExtension = 32;

// One folder open for writing attachments. An empty path is the current directory.
// Not copyable.
class TAttachmentFolder {
public:
    // Throws qb::Error when the folder cannot be opened (it is never created).
    explicit TAttachmentFolder(const std::string& path);
    ~TAttachmentFolder();
    TAttachmentFolder(const TAttachmentFolder&) = delete;
    TAttachmentFolder& operator=(const TAttachmentFolder&) = delete;

    // Writes `data` as the file `name` (Windows-1251, as stored with the attachment)
    // under the collision mode; a name longer than the file system allows is shortened,
    // keeping its extension. Returns the file name written, or empty when nothing was
    // written (an unusable name, an existing file in skip mode, an unknown mode).
    // Throws qb::Error when the file cannot be written; "Too Much Files Found!!!" when
    // the rename mode finds no free name.
    std::string Write(const std::string& name, const std::string& data, int collision);

private:
    // Creates the file; false when anything (a dangling link included) has the name.
    bool TryWriteNew(const std::string& fileName, const std::string& data);
    std::string WriteRenamed(const std::string& fileName, const std::string& data);
    std::string Replace(const std::string& fileName, const std::string& data);

    std::string prefix_;  // the folder path ending with "/", or empty
    int fd_ = -1;
    std::size_t nameMax_ = 255;  // bytes in one file name on the folder's file system
    // The first "~n" not yet tried for each name: the names before it are taken, so a
    // message with thousands of attachments of one name does not search from ~0 for each.
    std::unordered_map<std::string, int> nextFree_;
};

}  // namespace qb
