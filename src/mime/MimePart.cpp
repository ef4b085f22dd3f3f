#include "mime/MimePart.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "mime/EncodedWords.h"
#include "mime/HeaderParams.h"
#include "text/Trim.h"

namespace qb::mime {
namespace {

// A message may nest without limit, but every part costs memory whether or not it
// holds anything: past this many parts further boundary lines are read as body text,
// so a few megabytes of empty parts cannot take gigabytes.
constexpr size_t kMaxParts = 100000;
// An encoded message part is read from a decoded copy of its body. Copies nest, and a
// quoted-printable copy can be as long as its source, so together they may take this
// many times the message's own size (plus a little); beyond it such parts stay leaves.
constexpr size_t kDecodedFactor = 4;
constexpr size_t kDecodedAllowance = 1 << 20;

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A line that begins with a blank (a tab counts as one), a double quote, a colon or an
// equals sign continues the field above it.
bool isContinuation(std::string_view line) {
    if (line.empty()) return false;
    char c = line.front();
    return c == ' ' || c == '\t' || c == '"' || c == ':' || c == '=';
}

// Fields of a header block. lastIsFinal: the block runs to the end of its text, whose
// very last line is never taken as a continuation.
std::vector<THeaderField> readFields(const std::vector<std::string_view>& lines, bool lastIsFinal) {
    std::vector<THeaderField> fields;
    bool inField = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        bool last = lastIsFinal && i + 1 == lines.size();
        if (inField && !last && isContinuation(line)) {
            std::string more(line);
            std::replace(more.begin(), more.end(), '\t', ' ');
            std::string_view part = TrimSpace(more);
            if (!part.empty()) {
                fields.back().value += ' ';
                fields.back().value += part;
            }
            continue;
        }
        size_t colon = line.find(':');
        std::string_view name = colon == std::string_view::npos ? std::string_view() : TrimSpace(line.substr(0, colon));
        inField = !name.empty();
        if (inField) fields.push_back(THeaderField{std::string(name), std::string(TrimSpace(line.substr(colon + 1)))});
    }
    return fields;
}

std::string withoutFolder(std::string name) {
    // "C:\Documents\report.doc" -> "report.doc"; '/' too, so that a stored name can
    // never lead out of the folder it is saved into.
    size_t cut = name.find_last_of("\\:/");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    return name;
}

void readContentFields(TMimePart& part) {
    const THeaderField* ct = part.Field("Content-Type");
    THeaderValue type = ParseHeaderValue(ct ? std::string_view(ct->value) : std::string_view());
    std::string media = lower(type.value);
    size_t slash = media.find('/');
    std::string primary(TrimSpace(std::string_view(media).substr(0, slash)));
    if (!primary.empty()) {
        part.mediaType = primary;
        part.subType = slash == std::string::npos ? std::string()
                                                  : std::string(TrimSpace(std::string_view(media).substr(slash + 1)));
    }
    if (part.mediaType == "text")
        part.primary = TPrimaryType::Text;
    else if (part.mediaType == "multipart")
        part.primary = TPrimaryType::Multipart;
    else if (part.mediaType == "message")
        part.primary = TPrimaryType::Message;
    else
        part.primary = TPrimaryType::Binary;
    if (part.primary == TPrimaryType::Text) part.charset = type.Param("charset");
    if (part.primary == TPrimaryType::Multipart) part.boundary = std::string(TrimSpace(type.Param("boundary")));
    if (const THeaderField* cte = part.Field("Content-Transfer-Encoding"))
        part.encoding = TransferEncodingOf(cte->value);

    std::string name;
    if (const THeaderField* cd = part.Field("Content-Disposition"))
        name = ParseHeaderValue(cd->value).Param("filename");
    if (name.empty() && (part.primary == TPrimaryType::Text || part.primary == TPrimaryType::Binary))
        name = type.Param("name");
    part.fileName = withoutFolder(DecodeEncodedWords(name));
}

}  // namespace

const THeaderField* TMimePart::Field(std::string_view name) const {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (EqualNoCaseAscii(it->name, name)) return &*it;
    return nullptr;
}

std::string_view TMimePart::Body() const {
    if (primary == TPrimaryType::Multipart && !boundary.empty()) return {};
    return rawBody;
}

// One pass over a text, line by line, with the open parts on a stack. A boundary line
// of any open multipart ends every part opened inside it; the line break before a
// boundary line belongs to the boundary (RFC 2046 5.1.1).
class TMimeReader {
public:
    explicit TMimeReader(TMimeMessage& message) : msg_(message) {}

    void Run(std::string_view text) {
        decodedBudget_ = text.size() * kDecodedFactor + kDecodedAllowance;
        msg_.top_ = newPart();
        jobs_.push_back(Job{text, msg_.top_});
        while (!jobs_.empty()) {
            Job job = jobs_.front();
            jobs_.pop_front();
            pass(job.text, job.root);
        }
    }

private:
    struct Job {
        std::string_view text;
        TMimePart* root;
    };
    struct Open {
        Open(TMimePart* p, size_t start) : part(p), headerStart(start) {}
        TMimePart* part;
        size_t headerStart;
        size_t bodyStart = 0;
        bool inHeaders = true;
        bool closed = false;       // a multipart after its close delimiter: the rest is epilogue
        bool registered = false;   // its boundary is in boundaries_
        bool decodeLater = false;  // an encoded message part: read its content after this pass
        std::vector<std::string_view> headerLines;
    };

    TMimePart* newPart() {
        msg_.parts_.emplace_back();
        return &msg_.parts_.back();
    }

    void pass(std::string_view text, TMimePart* root) {
        text_ = text;
        stack_.clear();
        boundaries_.clear();
        stack_.push_back(Open(root, 0));
        size_t pos = 0;
        while (pos < text.size()) {
            size_t nl = text.find('\n', pos);
            size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
            std::string_view line = text.substr(pos, (nl == std::string_view::npos ? text.size() : nl) - pos);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (!boundaries_.empty() && line.size() > 2 && line[0] == '-' && line[1] == '-' &&
                boundaryLine(line, pos, next)) {
                pos = next;
                continue;
            }
            Open& top = stack_.back();
            if (top.inHeaders) {
                if (line.empty())
                    endHeaders(top, pos, next, false);
                else
                    top.headerLines.push_back(line);
            }
            pos = next;
        }
        closeAbove(0, text.size());
        close(stack_.front(), text.size());
        stack_.clear();
    }

    // Handles a boundary line of an open multipart; false when the line is none.
    bool boundaryLine(std::string_view line, size_t pos, size_t next) {
        std::string_view rest = line.substr(2);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
        bool closing = false;
        auto it = boundaries_.find(rest);
        if (it == boundaries_.end() && rest.size() > 2 && rest.substr(rest.size() - 2) == "--") {
            it = boundaries_.find(rest.substr(0, rest.size() - 2));
            closing = true;
        }
        if (it == boundaries_.end() || it->second.empty()) return false;
        size_t index = it->second.back();
        size_t end = pos;
        if (end > 0 && text_[end - 1] == '\n') --end;
        if (end > 0 && text_[end - 1] == '\r') --end;
        closeAbove(index + 1, end);
        Open& owner = stack_[index];
        if (closing || msg_.parts_.size() >= kMaxParts) {
            owner.closed = true;
            return true;
        }
        owner.closed = false;
        TMimePart* child = newPart();
        owner.part->children.push_back(child);
        stack_.push_back(Open(child, next));
        return true;
    }

    void endHeaders(Open& open, size_t headerEnd, size_t bodyStart, bool ranToEnd) {
        TMimePart& part = *open.part;
        part.rawHeader = text_.substr(open.headerStart, headerEnd - open.headerStart);
        part.headers = readFields(open.headerLines, ranToEnd);
        open.headerLines.clear();
        open.headerLines.shrink_to_fit();
        open.inHeaders = false;
        open.bodyStart = bodyStart;
        readContentFields(part);
        if (ranToEnd) return;
        if (part.primary == TPrimaryType::Multipart && !part.boundary.empty()) {
            boundaries_[part.boundary].push_back(stack_.size() - 1);
            open.registered = true;
        } else if (part.primary == TPrimaryType::Message && msg_.parts_.size() < kMaxParts) {
            if (part.encoding == TTransferEncoding::Plain) {
                TMimePart* child = newPart();
                part.children.push_back(child);
                stack_.push_back(Open(child, bodyStart));  // `open` may dangle from here on
            } else {
                open.decodeLater = true;
            }
        }
    }

    // Ends every open part at stack index `from` and above, the innermost first.
    void closeAbove(size_t from, size_t end) {
        while (stack_.size() > from && stack_.size() > 1) {
            close(stack_.back(), end);
            stack_.pop_back();
        }
    }

    void close(Open& open, size_t end) {
        if (open.inHeaders) {
            end = std::max(end, open.headerStart);
            endHeaders(open, end, end, true);
        }
        TMimePart& part = *open.part;
        size_t start = std::min(open.bodyStart, end);
        part.rawBody = text_.substr(start, end - start);
        if (open.registered) {
            auto it = boundaries_.find(part.boundary);
            if (it != boundaries_.end() && !it->second.empty()) it->second.pop_back();
            if (it != boundaries_.end() && it->second.empty()) boundaries_.erase(it);
        }
        if (open.decodeLater && msg_.parts_.size() < kMaxParts && part.rawBody.size() <= decodedBudget_) {
            msg_.texts_.push_back(DecodeBody(part.rawBody, part.encoding));
            decodedBudget_ -= std::min(decodedBudget_, msg_.texts_.back().size());
            TMimePart* child = newPart();
            part.children.push_back(child);
            jobs_.push_back(Job{msg_.texts_.back(), child});
        }
    }

    TMimeMessage& msg_;
    std::string_view text_;
    std::vector<Open> stack_;
    std::map<std::string, std::vector<size_t>, std::less<>> boundaries_;
    std::deque<Job> jobs_;
    size_t decodedBudget_ = 0;
};

std::vector<THeaderField> ReadHeaderLines(const std::vector<std::string>& lines) {
    std::vector<std::string_view> block;
    block.reserve(lines.size());
    for (const std::string& line : lines) {
        if (line.empty()) return readFields(block, false);
        block.push_back(line);
    }
    return readFields(block, true);
}

TMimeMessage TMimeMessage::Parse(std::string_view text) {
    TMimeMessage msg;
    TMimeReader(msg).Run(text);
    return msg;
}

TMimeMessage TMimeMessage::ParseCopy(std::string text) {
    TMimeMessage msg;
    msg.texts_.push_back(std::move(text));
    TMimeReader(msg).Run(msg.texts_.front());
    return msg;
}

std::vector<const TMimePart*> TMimeMessage::PartsInOrder() const {
    std::vector<const TMimePart*> out;
    if (!top_) return out;
    out.reserve(parts_.size());
    std::vector<const TMimePart*> todo{top_};
    while (!todo.empty()) {
        const TMimePart* p = todo.back();
        todo.pop_back();
        out.push_back(p);
        for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) todo.push_back(*it);
    }
    return out;
}

}  // namespace qb::mime
