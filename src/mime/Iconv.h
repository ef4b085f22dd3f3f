#pragma once
// The one wrapper of glibc's iconv: a conversion descriptor from one charset to
// another, with a stated rule for input it cannot convert.

#include <string>
#include <string_view>

namespace qb::mime {

class Iconv {
public:
    // What becomes of input the conversion cannot take.
    enum class OnBadInput {
        // Reading mail: a byte the sender's charset rejects becomes '?' and the rest is
        // read on from the next byte. The reader sees that something stood there, as
        // for the characters Windows-1251 lacks, and one bad byte costs one character.
        // The target must be an ASCII-compatible charset (the reader asks for UTF-8).
        ReplaceByte,
        // Writing mail: the input is the program's own text as UTF-8, and the charset
        // was chosen because it holds every character of it (ChooseOutgoingCharset), so
        // normally nothing is lost. A character the charset lacks is left out whole (never
        // half a UTF-8 sequence): the test of which bytes a charset holds converts each
        // one alone and reads an empty result as "not held", where a '?' would read
        // back as a real question mark.
        SkipCharacter,
    };

    // Names as iconv knows them ("UTF-8", "KOI8-R", ...). Check Ok() before use.
    Iconv(const char* to, const char* from);
    ~Iconv();
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool Ok() const;
    // The whole input converted, ending in the target's initial shift state.
    std::string Convert(std::string_view input, OnBadInput onBad);

private:
    void* cd_;  // iconv_t, kept out of this header
};

}  // namespace qb::mime
