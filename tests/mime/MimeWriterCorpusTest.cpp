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
    test::TestRoot();  // fills in the test environment's defaults
    const char* dir = std::getenv("QB_CORPUS_DIR");
    if (!dir || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string source = withCrLf(buffer.str());
        ++files;

        TOutgoingMessage message = TOutgoingMessage::Parse(source);
        message.from = W("Отправитель <from@example.test>");
        message.to = {"to@example.test"};
        message.subject = W("Пересылка");
        const std::string text = message.Serialise();

        size_t sourceBody = source.find("\r\n\r\n");
        if (sourceBody != std::string::npos) {
            EXPECT_EQ(text.substr(text.find("\r\n\r\n") + 4), source.substr(sourceBody + 4)) << entry.path();
        }
        TMimeMessage before = TMimeMessage::Parse(source);
        TMimeMessage after = TMimeMessage::Parse(text);
        EXPECT_EQ(partsOf(after), partsOf(before)) << entry.path();
        const THeaderField* subject = after.Top().Field("Subject");
        ASSERT_NE(subject, nullptr) << entry.path();
        EXPECT_EQ(DecodeEncodedWords(subject->value), W("Пересылка")) << entry.path();
    }
    EXPECT_GT(files, 1000);
}

}  // namespace
}  // namespace qb::mime
