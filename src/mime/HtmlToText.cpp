#include "mime/HtmlToText.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "text/Cp1251.h"
#include "text/Trim.h"

namespace qb::mime {
namespace {

// Limits of one conversion by the HTML5 parser. Mail is written by anyone, and the
// parser's work and memory grow faster than its input on hostile markup (each parse
// error keeps a copy of the open elements; each element opened deeper makes every later
// tag search a longer stack). Past any limit the text comes from the plain tag stripper
// below instead, whose work is linear in the input.
//
// Bytes of UTF-8 given to the parser: several times the HTML of any real letter.
constexpr std::size_t kMaxParsedHtml = 1024 * 1024;
// Nesting, estimated before the parse by the parser's rules (a "/>" does not close an
// HTML element, an end tag closes only what it can reach) and measured on the tree it
// built: real letters nest a few dozen levels.
constexpr int kMaxDepth = 500;
// Parse errors recorded: the text needs none of them, but each one costs a copy of the
// open elements.
constexpr int kMaxParseErrors = 100;
// Memory the parser may hold: its tree takes 2 to 10 times the input on real letters.
constexpr std::size_t kParserMemoryBase = 2 * 1024 * 1024;
constexpr std::size_t kParserMemoryPerInputByte = 16;

// Every allocation of one parse, within a budget. The whole tree is released at once
// when the arena goes (gumbo's own release recurses once per level of the tree).
class ParserArena {
public:
    explicit ParserArena(std::size_t budget) : budget_(budget) {}
    ~ParserArena() {
        while (last_) {
            Block* prev = last_->prev;
            std::free(last_);
            last_ = prev;
        }
    }
    ParserArena(const ParserArena&) = delete;
    ParserArena& operator=(const ParserArena&) = delete;

    // Null when the budget would be exceeded.
    void* Allocate(std::size_t size) {
        if (size > budget_ - used_) return nullptr;
        auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
        if (!block) return nullptr;
        *block = Block{last_, nullptr, size};
        if (last_) last_->next = block;
        last_ = block;
        used_ += size;
        return block + 1;
    }
    void Free(void* data) {
        if (!data) return;
        Block* block = static_cast<Block*>(data) - 1;
        if (block->prev) block->prev->next = block->next;
        if (block->next) block->next->prev = block->prev;
        if (block == last_) last_ = block->prev;
        used_ -= block->size;
        std::free(block);
    }

private:
    struct alignas(std::max_align_t) Block {
        Block* prev;
        Block* next;
        std::size_t size;
    };
    std::size_t budget_, used_ = 0;
    Block* last_ = nullptr;
};

// One bounded parse. gumbo cannot be told that memory ran out, so the allocator
// leaves the parse by longjmp; only gumbo's C frames lie between, and everything the
// parse allocated stays in the arena.
struct BoundedParse {
    explicit BoundedParse(std::size_t budget) : arena(budget) {}
    ParserArena arena;
    std::jmp_buf overBudget;
};

void* allocateInArena(void* userdata, std::size_t size) {
    auto* parse = static_cast<BoundedParse*>(userdata);
    void* data = parse->arena.Allocate(size);
    if (!data) std::longjmp(parse->overBudget, 1);
    return data;
}

void freeInArena(void* userdata, void* data) { static_cast<BoundedParse*>(userdata)->arena.Free(data); }

// The document, or null when the parse needed more memory than its budget.
const GumboOutput* parseWithin(BoundedParse& parse, const std::string& utf8) {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &allocateInArena;
    options.deallocator = &freeInArena;
    options.userdata = &parse;
    options.max_errors = kMaxParseErrors;
    if (setjmp(parse.overBudget) != 0) return nullptr;
    return gumbo_parse_with_options(&options, utf8.data(), utf8.size());
}

bool nameIs(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never hold others, and those the parser closes by themselves when the
// next one of their kind (or a block) starts, so that they never pile up.
bool neverNests(std::string_view name) {
    return nameIs(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "input",
                         "keygen", "link", "meta", "param", "source", "track", "wbr", "p", "li", "td", "th", "tr",
                         "option", "dt", "dd"});
}

// The elements that stop the parser's search for the element an end tag closes.
bool isSpecial(std::string_view name) {
    return nameIs(name, {"address", "applet", "article", "aside", "blockquote", "body", "button", "caption",
                         "center", "colgroup", "details", "dir", "div", "dl", "fieldset", "figcaption", "figure",
                         "footer", "form", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header",
                         "hgroup", "html", "iframe", "listing", "main", "marquee", "menu", "nav", "noembed",
                         "noframes", "noscript", "object", "ol", "plaintext", "pre", "script", "section", "select",
                         "style", "summary", "table", "tbody", "template", "textarea", "tfoot", "thead", "title",
                         "ul", "xmp"});
}

bool isScopeBoundary(std::string_view name) {
    return nameIs(name, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"});
}

// Elements whose content is text to the parser, not markup.
bool holdsRawText(std::string_view name) {
    return nameIs(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
}

// How deep the parser will nest the elements of html, estimated by its rules: a "/>"
// closes no HTML element, an end tag closes the element of its name only when the
// parser's search from the innermost element reaches it, the content of script, style
// and the like is text. Stops counting past kMaxDepth.
int estimatedDepth(std::string_view html) {
    // How far an end tag looks for its element; one further out is taken as not found,
    // which can only make the estimate deeper.
    constexpr std::size_t kSearchReach = 64;
    std::vector<std::string> open;
    std::string name;
    for (std::size_t i = 0; i + 1 < html.size(); ++i) {
        if (html[i] != '<') continue;
        if (html.compare(i, 4, "<!--") == 0) {
            std::size_t end = html.find("-->", i + 4);
            if (end == std::string_view::npos) break;
            i = end + 2;
            continue;
        }
        const bool closing = html[i + 1] == '/';
        std::size_t at = i + (closing ? 2 : 1);
        if (at >= html.size() || !std::isalpha(static_cast<unsigned char>(html[at]))) continue;
        name.clear();
        for (; at < html.size() && std::isalnum(static_cast<unsigned char>(html[at])); ++at)
            name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(html[at]))));
        if (closing) {
            const bool special = isSpecial(name);
            for (std::size_t k = open.size(), steps = 0; k-- > 0 && steps < kSearchReach; ++steps) {
                if (open[k] == name) {
                    open.resize(k);
                    break;
                }
                if (special ? isScopeBoundary(open[k]) : isSpecial(open[k])) break;
            }
            continue;
        }
        if (neverNests(name)) continue;
        if (name == "plaintext") break;  // the rest is text
        if (holdsRawText(name)) {
            std::size_t end = html.find("</", at);
            while (end != std::string_view::npos && !EqualNoCaseAscii(html.substr(end + 2, name.size()), name))
                end = html.find("</", end + 2);
            if (end == std::string_view::npos) break;
            i = end - 1;
            continue;
        }
        open.push_back(name);
        if (static_cast<int>(open.size()) > kMaxDepth) break;
    }
    return static_cast<int>(open.size());
}

// Builds the text: runs of white space collapse to one blank, and line breaks asked
// for by blocks are written only between pieces of text.
class TextBuilder {
public:
    void Text(std::string_view s, bool preformatted) {
        for (char c : s) {
            bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
            if (preformatted) {
                if (c == '\r') continue;
                if (c == '\n') {
                    flushBreaks();
                    out_ += "\r\n";
                    atStart_ = true;
                    pendingSpace_ = false;
                    continue;
                }
                put(c);
                continue;
            }
            if (space) {
                pendingSpace_ = !atStart_;
                continue;
            }
            put(c);
        }
    }
    // Asks for at least `count` line breaks before the next text. A blank before a line
    // break is dropped; the start or end of an inline element (count 0) keeps it, as a
    // browser shows "a <b>b</b>" with the blank.
    void Break(int count) {
        if (count == 0) return;
        pendingBreaks_ = std::max(pendingBreaks_, count);
        pendingSpace_ = false;
    }
    // A forced line break (<br>): always written, even several in a row.
    void LineBreak() {
        flushBreaks();
        out_ += "\r\n";
        atStart_ = true;
        pendingSpace_ = false;
    }
    void Tab() {
        flushBreaks();
        out_ += '\t';
        pendingSpace_ = false;
        atStart_ = true;
    }
    std::string Take() {
        size_t end = out_.find_last_not_of("\r\n \t");
        out_.erase(end == std::string::npos ? 0 : end + 1);
        return std::move(out_);
    }

private:
    void flushBreaks() {
        if (!out_.empty())
            for (int i = 0; i < pendingBreaks_; ++i) out_ += "\r\n";
        if (pendingBreaks_ > 0 && !out_.empty()) atStart_ = true;
        pendingBreaks_ = 0;
    }
    void put(char c) {
        flushBreaks();
        if (pendingSpace_ && !atStart_) out_ += ' ';
        pendingSpace_ = false;
        out_ += c;
        atStart_ = false;
    }

    std::string out_;
    int pendingBreaks_ = 0;
    bool pendingSpace_ = false;
    bool atStart_ = true;  // at the start of a line or a cell, where blanks are not shown
};

bool isHidden(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_DATALIST:
        case GUMBO_TAG_MAP:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_META:
        case GUMBO_TAG_LINK:
            return true;
        default:
            return false;
    }
}

// Line breaks a block element asks for around itself: 2 for paragraphs, 1 for the
// other blocks, 0 for inline elements.
int breaksAround(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_P:
            return 2;
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_FIELDSET:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_MAIN:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_LEGEND:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_DIR:
        case GUMBO_TAG_MENU:
        case GUMBO_TAG_LISTING:
        case GUMBO_TAG_XMP:
        case GUMBO_TAG_PLAINTEXT:
            return 1;
        default:
            return 0;
    }
}

bool isPreformatted(GumboTag tag) {
    return tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_TEXTAREA || tag == GUMBO_TAG_LISTING || tag == GUMBO_TAG_XMP ||
           tag == GUMBO_TAG_PLAINTEXT;
}

const GumboNode* findBody(const GumboNode* root) {
    if (!root || root->type != GUMBO_NODE_ELEMENT) return nullptr;
    const GumboVector& kids = root->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i) {
        auto* n = static_cast<const GumboNode*>(kids.data[i]);
        if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_BODY) return n;
    }
    return nullptr;
}

// Walks the body without recursion: each entry is a node to enter, or the exit of an
// element whose closing breaks are still due. False, with the text unfinished, when
// the parser nested the elements deeper than kMaxDepth.
bool render(const GumboNode* body, TextBuilder& out) {
    struct Step {
        const GumboNode* node;
        bool exit;
    };
    std::vector<Step> todo{{body, false}};
    int preDepth = 0, depth = 0;
    while (!todo.empty()) {
        Step step = todo.back();
        todo.pop_back();
        const GumboNode* n = step.node;
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
            out.Text(n->v.text.text, preDepth > 0);
            continue;
        }
        if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) continue;
        GumboTag tag = n->v.element.tag;
        if (step.exit) {
            --depth;
            if (isPreformatted(tag)) --preDepth;
            out.Break(breaksAround(tag));
            continue;
        }
        if (isHidden(tag)) continue;
        if (tag == GUMBO_TAG_BR) {
            out.LineBreak();
            continue;
        }
        if ((tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) && n->index_within_parent > 0) {
            // Cells after the first of a row; whitespace-only nodes between cells do not count.
            const GumboVector& sib = n->parent->v.element.children;
            for (unsigned i = 0; i < n->index_within_parent; ++i) {
                auto* s = static_cast<const GumboNode*>(sib.data[i]);
                if (s->type == GUMBO_NODE_ELEMENT) {
                    out.Tab();
                    break;
                }
            }
        }
        out.Break(breaksAround(tag));
        if (isPreformatted(tag)) ++preDepth;
        if (++depth > kMaxDepth) return false;
        todo.push_back(Step{n, true});
        const GumboVector& kids = n->v.element.children;
        for (unsigned i = kids.length; i-- > 0;)
            todo.push_back(Step{static_cast<const GumboNode*>(kids.data[i]), false});
    }
    return true;
}

// The common entities resolved in one pass.
std::string resolveEntities(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&nbsp;", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool resolved = false;
        if (text[i] == '&') {
            for (const auto& [from, to] : kEntities) {
                if (text.compare(i, from.size(), from) == 0) {
                    out += to;
                    i += from.size();
                    resolved = true;
                    break;
                }
            }
        }
        if (!resolved) out += text[i++];
    }
    return out;
}

// The text of markup the parser is not given (see the limits above), in time linear in
// its length: text outside tags, script and style content dropped, block tags on lines
// of their own, the common entities resolved.
std::string stripTags(std::string_view html) {
    std::string text;
    size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            text.push_back(html[i++]);
            continue;
        }
        size_t gt = html.find('>', i);
        if (gt == std::string_view::npos) break;
        std::string_view tag = html.substr(i + 1, gt - i - 1);
        std::string name;
        for (char c : tag.substr(tag.size() && tag[0] == '/' ? 1 : 0)) {
            if (!std::isalnum(static_cast<unsigned char>(c))) break;
            name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
        i = gt + 1;
        if ((name == "script" || name == "style") && !tag.empty() && tag[0] != '/') {
            size_t end = html.find("</", i);
            while (end != std::string_view::npos && html.substr(end + 2, name.size()) != name)
                end = html.find("</", end + 2);
            i = end == std::string_view::npos ? html.size() : end;
            continue;
        }
        if (name == "br" || name == "p" || name == "div" || name == "tr" || name == "li") text.push_back('\n');
    }
    text = resolveEntities(text);
    TextBuilder out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string_view line =
            std::string_view(text).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        out.Text(line, false);
        if (nl == std::string::npos) break;
        out.Break(1);
        start = nl + 1;
    }
    return out.Take();
}

}  // namespace

std::string HtmlToText(std::string_view html) {
    const std::string utf8 = Cp1251ToUtf8(html);
    auto plainText = [&] { return Utf8ToCp1251(stripTags(utf8)); };
    if (utf8.size() > kMaxParsedHtml || estimatedDepth(utf8) > kMaxDepth) return plainText();
    BoundedParse parse(kParserMemoryBase + kParserMemoryPerInputByte * utf8.size());
    const GumboOutput* doc = parseWithin(parse, utf8);
    if (!doc) return plainText();
    if (!doc->root) return {};
    const GumboNode* body = findBody(doc->root);
    if (!body) return {};
    TextBuilder out;
    if (!render(body, out)) return plainText();
    return Utf8ToCp1251(out.Take());
}

}  // namespace qb::mime
