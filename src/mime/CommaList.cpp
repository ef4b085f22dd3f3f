/*
 * Parses and writes the comma lists of addresses. SplitCommaList walks the text once, taking
 * quoted items through quotedItem and bare items up to a blank or comma. RenderCommaList quotes
 * every item the splitter would otherwise break at a blank, comma or quote. SplitOutsideQuotes and
 * AddressOf work on raw items without unquoting them.
 */
#include "mime/CommaList.h"
#include "text/Trim.h"

namespace qb::mime {
namespace {

// NUL is not a blank, though SplitCommaList cuts the text at its first NUL before any of this
// runs.
bool isBlank(char c) { return c != 0 && static_cast<unsigned char>(c) <= 32; }


void skipBlanks(std::string_view text, size_t& i) {
    while (i < text.size() && isBlank(text[i])) ++i;
}

std::string quotedItem(std::string_view text, size_t& i) {
    std::string item;
    // An unterminated quote takes the rest of the text as the item.
    ++i;  // the opening quote
    while (i < text.size()) {
        if (text[i] == '"') {
            // A doubled quote inside stands for one: "a""b" in quotes gives a"b.
            if (i + 1 < text.size() && text[i + 1] == '"') {
                item += '"';
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        item += text[i++];
    }
    return item;
}

}  // namespace

std::vector<std::string> SplitCommaList(std::string_view text) {
    text = text.substr(0, text.find('\0'));  // the stored text ends at a NUL
    std::vector<std::string> items;
    size_t i = 0;
    skipBlanks(text, i);
    while (i < text.size()) {
        if (text[i] == '"') {
            // Text touching the closing quote starts a new item: "x"y gives x and y.
            items.push_back(quotedItem(text, i));
        } else {
            size_t start = i;
            while (i < text.size() && !isBlank(text[i]) && text[i] != ',') ++i;
            // i stops on a blank or comma and never passes it, so the item is empty only when i
            // already sat on a comma: ",b" gives an empty first item, then b.
            items.emplace_back(text.substr(start, i - start));
        }
        skipBlanks(text, i);
        if (i < text.size() && text[i] == ',') {
            // Only a comma that ends the text adds the trailing empty item: "a,b," gives a, b and
            // an empty string, while "a, " gives just a.
            if (i + 1 == text.size()) items.emplace_back();
            ++i;
            skipBlanks(text, i);
        }
    }
    return items;
}

std::string RenderCommaList(const std::vector<std::string>& items) {
    // A lone empty item would otherwise render as nothing, which splits back into no items at all.
    if (items.size() == 1 && items[0].empty()) return "\"\"";
    std::string out;
    for (size_t n = 0; n < items.size(); ++n) {
        const std::string& item = items[n];
        bool quote = false;
        for (char c : item) {
            // Codes 0 to 32, commas and quotes force quoting; an empty item among several is
            // written bare, giving "a,,b".
            if (static_cast<unsigned char>(c) <= 32 || c == ',' || c == '"') {
                quote = true;
                break;
            }
        }
        if (n > 0) out += ',';
        if (!quote) {
            out += item;
            continue;
        }
        out += '"';
        for (char c : item) {
            out += c;
            if (c == '"') out += '"';
        }
        out += '"';
    }
    return out;
}

std::vector<std::string> SplitOutsideQuotes(std::string_view text) {
    std::vector<std::string> pieces;
    std::string current;
    bool inQuotes = false;
    for (char c : text) {
        // A quote toggles the state and is still copied, so after an unbalanced quote every later
        // comma stays inside the last piece.
        if (c == '"') inQuotes = !inQuotes;
        if (c == ',' && !inQuotes) {
            pieces.push_back(std::move(current));
            current.clear();
            continue;
        }
        current += c;
    }
    // The last piece is always pushed: empty text gives one empty piece, and "a," gives a and an
    // empty piece.
    pieces.push_back(std::move(current));
    return pieces;
}

std::string_view TrimBlanks(std::string_view text) { return TrimControls(text); }

std::string AddressOf(std::string_view text) {
    size_t lt = text.find('<');
    if (lt != std::string_view::npos) {
        std::string_view rest = text.substr(lt + 1);
        // With "<" but no ">", find gives npos and substr takes all the rest.
        return std::string(TrimBlanks(rest.substr(0, rest.find('>'))));
    }
    // Without "<", a ">" still cuts the text.
    return std::string(TrimBlanks(text.substr(0, text.find('>'))));
}

}  // namespace qb::mime
