// A body decoded piece by piece comes out exactly as decoded at once, wherever the
// pieces are cut.

#include <gtest/gtest.h>

#include "mime/TransferEncoding.h"

namespace qb::mime {
namespace {

// Each case mixes CRLF and bare LF ends or leaves its last line open, so small pieces can cut
// through a base64 quantum, a quoted-printable escape or a CRLF pair.
TEST(DecodeBodyInPieces, JoinedPiecesEqualTheWholeDecodeAtEveryCut) {
    struct Case {
        const char* name;
        TTransferEncoding encoding;
        std::string body;
    } cases[] = {
        {"base64 with odd lines and padding", TTransferEncoding::Base64, "SGVsbG8g\r\nd29y\nbGQ=\r\nISE=\r\nQQ"},
        {"quoted-printable with soft breaks", TTransferEncoding::QuotedPrintable,
         "caf=C3=A9 =\r\nand more  \r\n=3D end=\nlast"},
        {"uuencode", TTransferEncoding::Uu, "begin 644 a\n#0V%T\n`\nend\n"},
        {"plain with a bare LF and no final break", TTransferEncoding::Plain, "one\r\ntwo\nthree"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The one-call decode is the reference that every piece size must reproduce.
        const std::string whole = DecodeBody(c.body, c.encoding);
        // Piece sizes run from 1 to one past the body length. A 10-byte body is decoded with
        // pieces of 1 to 11, and the last run hands it over in a single oversized piece.
        for (std::size_t piece = 1; piece <= c.body.size() + 1; ++piece) {
            std::string joined;
            // The callback only appends. The check therefore covers the order and content of the
            // parts, not how many there are.
            DecodeBodyInPieces(c.body, c.encoding, piece, [&](std::string_view part) { joined += part; });
            EXPECT_EQ(joined, whole) << "pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace qb::mime
