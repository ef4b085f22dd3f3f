#pragma once
// Attachments on disk: a name from a message made safe to be a file name, and the
// temporary copy an attachment is opened from. Names are Windows-1251; paths are the
// platform's (UTF-8).

#include <string>
#include <string_view>

namespace qb::mail {

// Longest name kept, in bytes of Windows-1251 (a UTF-8 name may be twice as long; file
// systems allow 255 bytes).
constexpr std::size_t kMaxAttachmentName = 120;

// One path component: what follows the last "/", "\" or ":", without control
// characters, without dots and blanks at either end (no "..", no hidden file), cut to
// kMaxAttachmentName keeping the extension. Empty when nothing is left.
std::string SanitizeAttachmentName(std::string_view name);

// The name the save dialog proposes and a temporary copy falls back to: the sanitised
// name, else "Письмо.html" for an HTML part and "Письмо.txt" for any other.
std::string AttachmentFileName(std::string_view name, std::string_view subType);

// Writes `data` into a new file in the temporary folder (GetTempDir) named after the
// attachment, created exclusively and readable by the user only; a name already taken
// gets "~1", "~2", ... before its extension. Returns the path. Throws qb::Error.
std::string WriteTempAttachment(std::string_view data, std::string_view name, std::string_view subType);

// Creates or replaces the file the user chose with `data`. Throws qb::Error.
void SaveAttachmentFile(std::string_view data, const std::string& path);

}  // namespace qb::mail
