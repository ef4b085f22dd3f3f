/*
 * Maps a file name's extension to a media type. The text after the last dot is lower-cased and
 * looked up in a fixed table of extension and type pairs. Anything without a usable extension or a
 * table entry falls back to application/octet-stream.
 */
#include "mime/MediaTypes.h"

#include <string_view>
#include <utility>

#include "text/Case1251.h"

namespace qb::mime {
namespace {

// Keys are lower case and have no dot, and several extensions may share one type. The search is
// linear and the first match wins, so a repeated key after the first would never be reached.
constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
    {"txt", "text/plain"},        {"log", "text/plain"},
    {"csv", "text/csv"},          {"htm", "text/html"},
    {"html", "text/html"},        {"xml", "text/xml"},
    {"rtf", "application/rtf"},   {"css", "text/css"},
    {"eml", "message/rfc822"},    {"ics", "text/calendar"},
    {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
    {"jpe", "image/jpeg"},        {"gif", "image/gif"},
    {"png", "image/png"},         {"bmp", "image/bmp"},
    {"tif", "image/tiff"},        {"tiff", "image/tiff"},
    {"ico", "image/x-icon"},      {"svg", "image/svg+xml"},
    {"webp", "image/webp"},       {"pdf", "application/pdf"},
    {"doc", "application/msword"}, {"dot", "application/msword"},
    {"xls", "application/vnd.ms-excel"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"zip", "application/zip"},   {"rar", "application/x-rar-compressed"},
    {"7z", "application/x-7z-compressed"},
    {"gz", "application/gzip"},   {"tgz", "application/gzip"},
    {"tar", "application/x-tar"}, {"json", "application/json"},
    {"js", "application/javascript"},
    {"exe", "application/octet-stream"},
    {"mp3", "audio/mpeg"},        {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},         {"mp4", "video/mp4"},
    {"avi", "video/x-msvideo"},   {"mpg", "video/mpeg"},
    {"mpeg", "video/mpeg"},       {"mov", "video/quicktime"},
};

}  // namespace

std::string MediaTypeForFileName(std::string_view fileName) {
    size_t dot = fileName.rfind('.');
    size_t slash = fileName.find_last_of("/\\:");
    // A separator after the last dot means the dot belongs to a folder or drive, not to the file:
    // "v1.2/readme" has no extension and gets application/octet-stream.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) {
        return "application/octet-stream";
    }
    // A name ending in a dot gives an empty extension, which matches no entry. Lower-casing makes
    // "PDF" and "pdf" find the same entry.
    std::string ext = LowerCase1251(fileName.substr(dot + 1));
    for (const auto& [e, type] : kTypes) {
        if (e == ext) return std::string(type);
    }
    return "application/octet-stream";
}

}  // namespace qb::mime
