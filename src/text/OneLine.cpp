/*
 * Folds text onto one line in a single pass, keeping the length except that a run of CR and LF
 * shrinks to one blank.
 */
#include "text/OneLine.h"

namespace qb {

std::string FoldLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inBreak = false;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n') {
            // inBreak makes "a\r\n\nb" become "a b", not "a   b".
            if (!inBreak) out += ' ';
            inBreak = true;
            continue;
        }
        inBreak = false;
        out += (byte < 0x20 && c != '\t') || byte == 0x7F ? ' ' : c;
    }
    return out;
}

}  // namespace qb
