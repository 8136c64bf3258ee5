// Every method the kit writes, through the codec layer's encoder interface: what it encodes, whole
// or in pieces encoded apart, the kit's own decoder of that method gives back.
#include "zipkit/codec/method_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "zipkit/codec/deflate/deflate_kind.h"
#include "zipkit/codec/entry_decoder.h"
#include "zipkit_fixtures.h"

using namespace zipkit_test;

namespace {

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

// Pieces cut at `piece` bytes, encoded one by one and appended, as the pack pipeline's threads do.
std::vector<unsigned char> encodedInPieces(const zipkit::MethodEncoder& encoder, int level,
                                           const std::vector<unsigned char>& data,
                                           std::size_t piece) {
    std::vector<unsigned char> packed;
    std::size_t at = 0;
    do {
        const std::size_t size = std::min(piece, data.size() - at);
        encoder.encodePiece(level, data.data() + at, size, at + size == data.size(), packed);
        at += size;
    } while (at < data.size());
    return packed;
}

TEST_P(WrittenMethod, PiecesDecodeAsOneEntry) {
    const zipkit::MethodEncoder& encoder = zipkit::methodEncoder(GetParam());
    const std::vector<unsigned char> data = bytesOf(compressibleText(150000));
    for (int level : {1, 6, 9}) {
        // More than Deflate's window per piece, and a short last piece.
        EXPECT_EQ(decoded(GetParam(), encodedInPieces(encoder, level, data, 40000), data.size()),
                  data)
            << "level " << level;
    }
}

struct PieceCase {
    const char* name;
    std::string (*data)();  // made in the test, not at registration (see OpenedStream's cases)
    std::size_t piece;
};

class DeflatePieces : public testing::TestWithParam<PieceCase> {};

// The joined stream is one Deflate stream to every reader: ours, and zlib's through python3.
TEST_P(DeflatePieces, JoinIntoOneStreamEveryReaderInflates) {
    const std::string bytes = GetParam().data();
    const std::vector<unsigned char> data = bytesOf(bytes);
    const std::vector<unsigned char> packed =
        encodedInPieces(zipkit::deflateEncoder(), 6, data, GetParam().piece);
    EXPECT_EQ(decoded(8, packed, data.size()), data);
    TempDir t;
    writeFile(t / "packed", std::string(packed.begin(), packed.end()));
    writeFile(t / "data", bytes);
    EXPECT_TRUE(
        python("import sys, zlib\nd = zlib.decompressobj(-15)\n"
               "out = d.decompress(open(sys.argv[1], 'rb').read())\n"
               "assert d.eof and not d.unused_data, 'one stream, ending at the end'\n"
               "assert out == open(sys.argv[2], 'rb').read()",
               {t / "packed", t / "data"}));
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, DeflatePieces,
    testing::Values(
        PieceCase{"textShortLastPiece", [] { return compressibleText(150000); }, 40000},
        PieceCase{"textEndingOnABoundary", [] { return compressibleText(160000); }, 40000},
        PieceCase{"textLastPieceOfOneByte", [] { return compressibleText(120001); }, 40000},
        PieceCase{"zeros", [] { return std::string(200007, '\0'); }, 40000},
        PieceCase{"random", [] { return randomBytes(120000, 4); }, 40000},
        PieceCase{"randomThenText", [] { return randomBytes(50000, 6) + compressibleText(70000); },
                  30000},
        PieceCase{"piecesOfOneByte", [] { return compressibleText(50); }, 1}),
    [](const testing::TestParamInfo<PieceCase>& c) { return std::string(c.param.name); });

struct KindCase {
    const char* name;
    std::string data;
    zipkit::DataKind kind;
};

class DataKinds : public testing::TestWithParam<KindCase> {};

// The default level is worked harder on text than on binary data, by this guess (and pieces of
// both kinds still join: randomThenText above).
TEST_P(DataKinds, AZeroByteInTheFirst4KiBMakesDataBinary) {
    const std::vector<unsigned char> data = bytesOf(GetParam().data);
    EXPECT_EQ(zipkit::guessDataKind(data.data(), data.size()), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, DataKinds,
    testing::Values(KindCase{"empty", std::string(), zipkit::DataKind::text},
                    KindCase{"cHeader", "#pragma once\n#include <stdint.h>\nint f(void);\n",
                             zipkit::DataKind::text},
                    KindCase{"utf8", "na\xC3\xAFve caf\xC3\xA9\n", zipkit::DataKind::text},
                    KindCase{"elfStart",
                             std::string("\x7F"
                                         "ELF\x02\x01\x01\0\0\0",
                                         10) +
                                 "rest",
                             zipkit::DataKind::binary},
                    KindCase{"zeroAtTheLastByteLookedAt", std::string(4095, 'a') + '\0' + "tail",
                             zipkit::DataKind::binary},
                    KindCase{"zeroBeyondTheLook", std::string(4096, 'a') + '\0' + "tail",
                             zipkit::DataKind::text}),
    [](const testing::TestParamInfo<KindCase>& c) { return std::string(c.param.name); });

INSTANTIATE_TEST_SUITE_P(Methods, WrittenMethod, testing::Values(0, 8),
                         [](const testing::TestParamInfo<std::uint16_t>& method) {
                             return method.param == 0 ? std::string("stored")
                                                      : std::string("deflate");
                         });

}  // namespace
