/*
 * Turns a parsed MIME part into text. PartText undoes the transfer encoding, converts text parts
 * to Windows-1251 and reduces HTML to plain text unless the HTML declares its own content type.
 * MessageBodyText builds on PartText to pick a message's shown body: a leaf part's own text, or
 * the first non-empty text found by walking the children depth first, each part's own text before
 * its children's.
 */
#include "mime/PartText.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "mime/HtmlToText.h"
#include "mime/MimeCharset.h"
#include "text/Trim.h"

namespace qb::mime {
namespace {

// Case-insensitive substring search; returns the offset of the first match, or npos.
size_t findNoCase(std::string_view text, std::string_view what) {
    auto it = std::search(text.begin(), text.end(), what.begin(), what.end(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
    return it == text.end() ? std::string_view::npos : static_cast<size_t>(it - text.begin());
}

// Upper case with every double quote and space removed.
std::string squeezed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '"' && c != ' ') out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

// Compared against squeezed text, so quotes, spaces and letter case in the meta element do not
// matter: http-equiv="Content-Type" squeezes to exactly this.
constexpr std::string_view kDeclaration = "HTTP-EQUIV=CONTENT-TYPE";
// Without a head, only the start of a document is searched for the declaration.
constexpr size_t kDeclarationWindow = 2048;

bool isUpperHtml(const std::string& subType) {
    return subType.size() == 4 && std::toupper(static_cast<unsigned char>(subType[0])) == 'H' &&
           std::toupper(static_cast<unsigned char>(subType[1])) == 'T' &&
           std::toupper(static_cast<unsigned char>(subType[2])) == 'M' &&
           std::toupper(static_cast<unsigned char>(subType[3])) == 'L';
}

}  // namespace

bool DeclaresContentType(std::string_view html) {
    // The head is what lies before "</HEAD>", starting after "<HEAD>" (six characters) when that
    // opening tag is found.
    size_t headEnd = findNoCase(html, "</HEAD>");
    if (headEnd != std::string_view::npos) {
        std::string_view head = html.substr(0, headEnd);
        size_t headStart = findNoCase(head, "<HEAD>");
        if (headStart != std::string_view::npos) head = head.substr(headStart + 6);
        if (squeezed(head).find(kDeclaration) != std::string::npos) return true;
    }
    // Also reached when a head exists but lacks the declaration, so a declaration within the first
    // 2048 bytes counts wherever it stands.
    return squeezed(html.substr(0, kDeclarationWindow)).find(kDeclaration) != std::string::npos;
}

std::string PartText(const TMimePart& part) {
    std::string text = DecodeBody(part.Body(), part.encoding);
    if (part.primary != TPrimaryType::Text) return text;
    // Text subtypes other than HTML are only converted to Windows-1251.
    if (!isUpperHtml(part.subType)) return ConvertToCp1251(text, part.charset);
    // HTML that declares its content type is returned unconverted, in its own charset.
    if (DeclaresContentType(text)) return text;
    return HtmlToText(ConvertToCp1251(text, part.charset));
}

std::string MessageBodyText(const TMimePart& part) {
    if (part.children.empty()) {
        std::string own = PartText(part);
        std::string_view t = TrimControls(own);
        // For a part without children, a body that trims to ")" is reported as empty.
        return t == ")" ? std::string() : std::string(t);
    }
    // Depth first over the children: a child's own text, else its children's.
    struct Level {
        const TMimePart* part;
        size_t next;
    };
    // Each level holds a part and the index of its next child to try; a level is popped once its
    // children are used up.
    std::vector<Level> stack{{&part, 0}};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next >= level.part->children.size()) {
            stack.pop_back();
            continue;
        }
        // The index is advanced before any descent, so after a child's subtree is done the walk
        // resumes with that child's next sibling.
        const TMimePart* child = level.part->children[level.next++];
        std::string text = PartText(*child);
        std::string_view t = TrimControls(text);
        // When nothing was trimmed the original string is returned instead of a copy of the view.
        if (!t.empty()) return t.size() == text.size() ? text : std::string(t);
        if (!child->children.empty()) stack.push_back(Level{child, 0});
    }
    return {};
}

}  // namespace qb::mime
