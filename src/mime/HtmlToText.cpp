#include "mime/HtmlToText.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "text/Cp1251.h"

namespace qb::mime {
namespace {

// gumbo frees its tree recursively, one call per level. Documents that could nest
// deeper than this are rendered by the plain tag stripper below instead, so that a
// hostile message cannot exhaust a worker thread's stack.
constexpr int kMaxGumboDepth = 2000;

struct OutputDeleter {
    void operator()(GumboOutput* out) const { gumbo_destroy_output(&kGumboDefaultOptions, out); }
};

bool isVoidTag(std::string_view name) {
    static const char* tags[] = {"area", "base", "br",    "col",    "embed", "hr",  "img", "input",
                                 "link", "meta", "param", "source", "track", "wbr", "p",   "li",
                                 "td",   "th",   "tr",    "option", "dt",    "dd"};
    for (const char* t : tags)
        if (name.size() == std::strlen(t) && std::equal(name.begin(), name.end(), t, [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            }))
            return true;
    return false;
}

// A generous guess of how deep the elements of html nest: open tags minus close tags,
// ignoring the elements that never nest or close themselves.
int estimatedDepth(std::string_view html) {
    int depth = 0, deepest = 0;
    size_t gt = 0;  // the first '>' at or after the current tag name, searched once per stretch
    for (size_t i = 0; i + 1 < html.size(); ++i) {
        if (html[i] != '<') continue;
        bool closing = html[i + 1] == '/';
        size_t start = i + (closing ? 2 : 1);
        size_t end = start;
        while (end < html.size() && std::isalnum(static_cast<unsigned char>(html[end]))) ++end;
        if (end == start || !std::isalpha(static_cast<unsigned char>(html[start]))) continue;
        if (isVoidTag(html.substr(start, end - start))) continue;
        if (closing) {
            depth = std::max(0, depth - 1);
        } else {
            if (gt != std::string_view::npos && gt < end) gt = html.find('>', end);
            if (gt != std::string_view::npos && gt > 0 && html[gt - 1] == '/') continue;
            deepest = std::max(deepest, ++depth);
        }
    }
    return deepest;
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
// element whose closing breaks are still due.
void render(const GumboNode* body, TextBuilder& out) {
    struct Step {
        const GumboNode* node;
        bool exit;
    };
    std::vector<Step> todo{{body, false}};
    int preDepth = 0;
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
        todo.push_back(Step{n, true});
        const GumboVector& kids = n->v.element.children;
        for (unsigned i = kids.length; i-- > 0;)
            todo.push_back(Step{static_cast<const GumboNode*>(kids.data[i]), false});
    }
}

// For documents too deep for the parser's tree: text outside tags, script and style
// content dropped, block tags on lines of their own, the common entities resolved.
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
    static const std::pair<const char*, const char*> entities[] = {{"&nbsp;", " "},  {"&lt;", "<"},  {"&gt;", ">"},
                                                                   {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + std::strlen(to)))
            text.replace(p, std::strlen(from), to);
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
    std::string utf8 = Cp1251ToUtf8(html);
    if (estimatedDepth(utf8) > kMaxGumboDepth) return Utf8ToCp1251(stripTags(utf8));
    std::unique_ptr<GumboOutput, OutputDeleter> doc(
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.data(), utf8.size()));
    if (!doc || !doc->root) return {};
    const GumboNode* body = findBody(doc->root);
    if (!body) return {};
    TextBuilder out;
    render(body, out);
    return Utf8ToCp1251(out.Take());
}

}  // namespace qb::mime
