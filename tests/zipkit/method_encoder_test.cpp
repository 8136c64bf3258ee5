// Every method the kit writes, through the codec layer's encoder interface: what it encodes, whole
// or in pieces primed with the data before them, the kit's own decoder of that method gives back.
#include "zipkit/method_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "zipkit/entry_decoder.h"
#include "zipkit_fixtures.h"

using namespace zipkit_test;

namespace {

std::vector<unsigned char> bytesOf(const std::string& s) {
    return std::vector<unsigned char>(s.begin(), s.end());
}

std::vector<unsigned char> decoded(std::uint16_t method, const std::vector<unsigned char>& packed,
                                   std::size_t size) {
    zipkit::EntryDecoder decoder(method, "entry", size);
    if (!packed.empty()) decoder.setInput(packed.data(), packed.size());
    decoder.setInputEnd();
    std::vector<unsigned char> out;
    unsigned char block[4096];
    while (!decoder.finished()) {
        const std::size_t n = decoder.decode(block, sizeof block);
        if (n == 0) break;
        out.insert(out.end(), block, block + n);
    }
    EXPECT_TRUE(decoder.finished());
    return out;
}

class WrittenMethod : public testing::TestWithParam<std::uint16_t> {};

}  // namespace

TEST(MethodEncoders, EveryWrittenMethodIsAlsoRead) {
    int written = 0;
    for (unsigned m = 0; m <= 0xFFFF; ++m) {
        if (!zipkit::methodWritten(static_cast<std::uint16_t>(m))) continue;
        ++written;
        EXPECT_TRUE(zipkit::methodSupported(static_cast<std::uint16_t>(m))) << m;
    }
    EXPECT_EQ(written, 2);  // stored and Deflate
}

TEST_P(WrittenMethod, WholeDataDecodesBackAndHonoursTheLimit) {
    const zipkit::MethodEncoder& encoder = zipkit::methodEncoder(GetParam());
    for (const std::string& text :
         {compressibleText(200000), randomBytes(3000), std::string("x")}) {
        const std::vector<unsigned char> data = bytesOf(text);
        std::vector<unsigned char> packed;
        ASSERT_TRUE(
            encoder.encodeWhole(6, data.data(), data.size(), 2 * data.size() + 1024, packed));
        EXPECT_EQ(decoded(GetParam(), packed, data.size()), data);
        std::vector<unsigned char> tooSmall;
        EXPECT_FALSE(encoder.encodeWhole(6, data.data(), data.size(), packed.size() - 1, tooSmall));
    }
}

TEST_P(WrittenMethod, PiecesPrimedWithTheDataBeforeThemDecodeAsOneEntry) {
    const zipkit::MethodEncoder& encoder = zipkit::methodEncoder(GetParam());
    const std::vector<unsigned char> data = bytesOf(compressibleText(150000));
    const std::size_t piece = 40000;  // more than a dictionary, and a short last piece
    for (int level : {1, 9}) {
        std::vector<unsigned char> packed;
        for (std::size_t at = 0; at < data.size(); at += piece) {
            const std::size_t dict = std::min(at, zipkit::kDictionaryLimit);
            const std::size_t size = std::min(piece, data.size() - at);
            encoder.encodePiece(level, data.data() + at - dict, dict, data.data() + at, size,
                                at + size == data.size(), packed);
        }
        EXPECT_EQ(decoded(GetParam(), packed, data.size()), data) << "level " << level;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, WrittenMethod, testing::Values(0, 8),
                         [](const testing::TestParamInfo<std::uint16_t>& method) {
                             return method.param == 0 ? std::string("stored")
                                                      : std::string("deflate");
                         });
