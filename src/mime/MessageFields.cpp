/*
 * Pulls the sender, recipients, subject, date and message identifier out of a parsed message's top
 * part, decoding encoded words and splitting recipient lists along the way.
 */
#include "mime/MessageFields.h"

#include <cctype>

#include "mime/EncodedWords.h"
#include "mime/MailDate.h"
#include "text/Trim.h"

namespace qb::mime {
namespace {

bool isField(const THeaderField& f, std::string_view name) { return EqualNoCaseAscii(f.name, name); }

}  // namespace

std::vector<std::string> SplitAddressList(std::string_view value) {
    std::vector<std::string> items;
    bool quoted = false;
    size_t start = 0;
    // The loop runs one step past the end so that the text after the last comma is flushed too:
    // "\"Doe, J\" <j@x>, k@y" gives two items, because the comma inside the quotes is skipped.
    for (size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] == '"') quoted = !quoted;
        if (i < value.size() && (value[i] != ',' || quoted)) continue;
        std::string item = DecodeEncodedWords(TrimSpace(value.substr(start, i - start)));
        // The item is trimmed again after decoding, and empty items, as from ",,", are dropped.
        std::string_view t = TrimSpace(item);
        if (!t.empty()) items.emplace_back(t);
        start = i + 1;
    }
    return items;
}

std::string MessageIdOf(std::string_view value) {
    size_t open = value.find('<');
    // A "<" with no later ">" counts as no brackets, so "<abc" comes back trimmed as it stands.
    size_t close = open == std::string_view::npos ? open : value.find('>', open + 1);
    if (close == std::string_view::npos) return std::string(TrimSpace(value));
    return std::string(value.substr(open + 1, close - open - 1));
}

TMessageFields ReadMessageFields(const TMimePart& top) {
    TMessageFields f;
    // Every To field is read here, because Field returns only the last match.
    for (const THeaderField& h : top.headers)
        if (isField(h, "To")) {
            auto items = SplitAddressList(h.value);
            f.to.insert(f.to.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        }
    if (auto* h = top.Field("From")) f.from = DecodeEncodedWords(h->value);
    if (auto* h = top.Field("Subject")) f.subject = DecodeEncodedWords(h->value);
    if (auto* h = top.Field("Date")) f.date = ParseMailDate(h->value);
    if (auto* h = top.Field("Message-ID")) f.messageId = MessageIdOf(h->value);
    return f;
}

}  // namespace qb::mime
