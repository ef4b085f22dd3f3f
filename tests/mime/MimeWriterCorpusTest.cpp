// Real-world messages as stored sources of outgoing mail: with From, To and Subject
// replaced, each must keep its body byte for byte and read back into the same parts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mime/EncodedWords.h"
#include "mime/MimePart.h"
#include "mime/MimeWriter.h"
#include "mime/TransferEncoding.h"
#include "support/Corpus.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"

namespace qb::mime {
namespace {

std::string withCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 40);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// The parts as the reader sees them: media type, file name and decoded body.
std::vector<std::string> partsOf(const TMimeMessage& message) {
    std::vector<std::string> parts;
    for (const TMimePart* p : message.PartsInOrder()) {
        parts.push_back(p->mediaType + "/" + p->subType + "|" + p->fileName + "|" +
                        DecodeBody(BodyLines(p->Body()), p->encoding));
    }
    return parts;
}

TEST(MimeWriterCorpus, StoredSourcesKeepTheirParts) {
    const auto corpus = test::CorpusMessages();
    if (corpus.empty()) GTEST_SKIP() << "no corpus";
    int files = 0;
    for (const auto& path : corpus) {
        const std::string source = withCrLf(test::ReadFileBytes(path));
        ++files;

        TOutgoingMessage message = TOutgoingMessage::Parse(source);
        message.from = W("Отправитель <from@example.test>");
        message.to = {"to@example.test"};
        message.subject = W("Пересылка");
        const std::string text = message.Serialise();

        size_t sourceBody = source.find("\r\n\r\n");
        if (sourceBody != std::string::npos) {
            EXPECT_EQ(text.substr(text.find("\r\n\r\n") + 4), source.substr(sourceBody + 4)) << path;
        }
        TMimeMessage before = TMimeMessage::Parse(source);
        TMimeMessage after = TMimeMessage::Parse(text);
        EXPECT_EQ(partsOf(after), partsOf(before)) << path;
        const THeaderField* subject = after.Top().Field("Subject");
        ASSERT_NE(subject, nullptr) << path;
        EXPECT_EQ(DecodeEncodedWords(subject->value), W("Пересылка")) << path;
    }
    EXPECT_GT(files, 1000);
}

}  // namespace
}  // namespace qb::mime
