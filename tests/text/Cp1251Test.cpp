// Windows-1251 to UTF-8 and back: every byte of the code page survives the round trip,
// and what the code page cannot hold becomes the replacement character.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "text/Cp1251.h"

namespace qb {
namespace {

TEST(Cp1251, NamedCharactersMapBothWays) {
    struct Case {
        const char* name;
        std::string utf8;
        unsigned char byte;
    } cases[] = {
        {"capital Yo", "\xD0\x81", 0xA8},     {"small yo", "\xD1\x91", 0xB8},
        {"capital A", "\xD0\x90", 0xC0},      {"small ya", "\xD1\x8F", 0xFF},
        {"numero sign", "\xE2\x84\x96", 0xB9}, {"euro sign", "\xE2\x82\xAC", 0x88},
        {"no-break space", "\xC2\xA0", 0xA0}, {"right quote", "\xE2\x80\x99", 0x92},
        {"capital Ukrainian Ie", "\xD0\x84", 0xAA}, {"small Serbian dje", "\xD1\x92", 0x90},
        {"the unassigned 0x98", "\xC2\x98", 0x98}, {"ASCII", "z", 'z'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is checked both ways on a one-byte string, so a mapping that works in only one
        // direction fails here.
        const std::string one(1, static_cast<char>(c.byte));
        EXPECT_EQ(Cp1251ToUtf8(one), c.utf8);
        EXPECT_EQ(Utf8ToCp1251(c.utf8), one);
    }
    // W turns a UTF-8 source literal into the code page. This checks it on a whole phrase, where
    // the spaces stay single ASCII bytes.
    EXPECT_EQ(W("Ёлка и ёж"), "\xA8\xEB\xEA\xE0 \xE8 \xB8\xE6");
}

TEST(Cp1251, EveryByteSurvivesTheRoundTrip) {
    std::set<std::string> seen;
    std::string all;
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string utf8 = Cp1251ToUtf8(one);
        // Only bytes below 0x80 stay single bytes in UTF-8. Every upper byte, including an
        // unassigned one, must become a multi-byte character so that it can come back.
        EXPECT_EQ(utf8.size() == 1, b < 0x80) << "byte " << b;
        EXPECT_EQ(Utf8ToCp1251(utf8), one) << "byte " << b;
        seen.insert(utf8);
        all += one;
    }
    // With 256 distinct results the mapping is one-to-one, so decoding never sends two bytes to
    // the same character.
    EXPECT_EQ(seen.size(), 256u);  // no two bytes share a character
    // Converting the whole table as one string also checks that a byte's result does not depend on
    // its neighbours.
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(Cp1251, WhatTheCodePageCannotHoldIsReplaced) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string expected;
    } cases[] = {
        {"Latin letter with accent", "caf\xC3\xA9", "caf?"},
        {"Chinese", "\xE4\xB8\xAD\xE6\x96\x87", "??"},
        {"emoji (four bytes)", "a\xF0\x9F\x98\x80" "b", "a?b"},
        {"Greek beside Cyrillic", "\xCE\xB1\xD0\xB1", "?\xE1"},
        {"lone lead byte", "a\xD0" "b", "a?b"},
        {"sequence cut at the end", "ab\xE2\x82", "ab??"},
        {"stray continuation byte", "\x80z", "?z"},
        {"invalid lead byte", "\xFFz", "?z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.expected);
    }
    // The second argument takes the place of the default '?' as the replacement character.
    EXPECT_EQ(Utf8ToCp1251("caf\xC3\xA9", '_'), "caf_");
}

}  // namespace
}  // namespace qb
