// Every compression method the kit reads, in archives made by the tools that write them: 7zz for
// the methods its zip writer offers, and archives assembled here around the xz and zstd tools'
// own output for XZ and Zstandard. Each comes back byte for byte; each cut short is damage.
#include <gtest/gtest.h>

#include "zipkit/exceptions.h"
#include "zipkit_fixtures.h"

namespace {

using namespace zipkit_test;

// Writes a zip of the files in folder `src` whose entries are each file compressed by `tool`
// (a shell command reading standard input) under `method`. With `cut`, each entry's compressed
// bytes lose their second half.
const char* const kAssemble = R"(
import os, struct, subprocess, sys, zlib
out, src, method, tool, cut = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5] == '1'
body, central = b'', b''
for name in sorted(os.listdir(src)):
    raw = open(os.path.join(src, name), 'rb').read()
    packed = subprocess.run(tool, shell=True, input=raw, stdout=subprocess.PIPE, check=True).stdout
    if cut: packed = packed[:len(packed) // 2]
    n = name.encode()
    fields = (63, 0, method, 0, 0x5021, zlib.crc32(raw), len(packed), len(raw), len(n), 0)
    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 63, *fields, 0, 0, 0, 0, len(body)) + n
    body += struct.pack('<IHHHHHIIIHH', 0x04034B50, *fields) + n + packed
end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 0, 0, len(central), len(body), 0)
end = end[:8] + struct.pack('<HH', central.count(b'PK\x01\x02'), central.count(b'PK\x01\x02')) + end[12:]
open(out, 'wb').write(body + central + end)
)";

struct Method {
    const char* name;
    int number;
    // A shell command run in the folder that holds src/, writing x.zip; or, with `tool` set, the
    // compressor whose output the archive is assembled around.
    const char* sevenZip;
    const char* tool;
};

const Method kMethods[] = {
    {"Deflate64", 9, "7zz a -tzip -mm=Deflate64 -bd -bso0 -bsp0 ../x.zip .", nullptr},
    {"BZip2", 12, "7zz a -tzip -mm=BZip2 -bd -bso0 -bsp0 ../x.zip .", nullptr},
    {"Lzma", 14, "7zz a -tzip -mm=LZMA -bd -bso0 -bsp0 ../x.zip .", nullptr},
    {"LzmaWithEndMarker", 14, "7zz a -tzip -mm=LZMA:eos -bd -bso0 -bsp0 ../x.zip .", nullptr},
    {"Ppmd", 98, "7zz a -tzip -mm=PPMd -bd -bso0 -bsp0 ../x.zip .", nullptr},
    // The highest level changes the model: order 12 and cut-off once its memory is full.
    {"PpmdLevel9", 98, "7zz a -tzip -mm=PPMd -mx=9 -bd -bso0 -bsp0 ../x.zip .", nullptr},
    // A model of 1 MiB, which the data fills: restarted, and at the highest level cut off.
    {"PpmdFullModelRestarted", 98,
     "7zz a -tzip -mm=PPMd -mo=16 -mmem=1m -bd -bso0 -bsp0 ../x.zip .", nullptr},
    {"PpmdFullModelCutOff", 98,
     "7zz a -tzip -mm=PPMd -mo=16 -mmem=1m -mx=9 -bd -bso0 -bsp0 ../x.zip .", nullptr},
    {"Xz", 95, nullptr, "xz -c -6"},
    {"Zstandard", 93, nullptr, "zstd -q -c -3"},
    // Two frames one after the other, as a writer that compresses in pieces makes them.
    {"ZstandardInTwoFrames", 93, nullptr,
     "f=$(mktemp); cat > $f; head -c 100000 $f | zstd -q -c; tail -c +100001 $f | zstd -q -c; rm "
     "$f"},
};

void makeSource(const TempDir& t) {
    fs::create_directories(t / "src");
    writeFile(t / "src/text.txt",
              compressibleText(300000) + randomBytes(40000, 9) + compressibleText(20000));
    writeFile(t / "src/tiny.txt", "tiny");
    writeFile(t / "src/empty.txt", "");
}

void makeArchive(const TempDir& t, const Method& m, bool cut) {
    if (m.sevenZip) {
        run("cd " + quote(t / "src") + " && " + m.sevenZip);
        if (cut) {
            // Each entry's data loses its second half, in place: the sizes still claim it all.
            python(R"(
import sys, zipfile
p = sys.argv[1]; b = bytearray(open(p, 'rb').read())
for i in zipfile.ZipFile(p).infolist():
    if i.compress_size < 8: continue
    n, x = int.from_bytes(b[i.header_offset+26:i.header_offset+28], 'little'), int.from_bytes(b[i.header_offset+28:i.header_offset+30], 'little')
    start = i.header_offset + 30 + n + x
    for k in range(start + i.compress_size // 2, start + i.compress_size): b[k] = 0
open(p, 'wb').write(b)
)",
                   {t / "x.zip"});
        }
    } else {
        python(kAssemble,
               {t / "x.zip", t / "src", std::to_string(m.number), m.tool, cut ? "1" : "0"});
    }
}

class Methods : public ::testing::TestWithParam<Method> {};

TEST_P(Methods, ExtractToTheSameBytes) {
    TempDir t;
    makeSource(t);
    makeArchive(t, GetParam(), false);
    const std::string listing = capture(
        "python3 -c \"import zipfile,sys; print(sorted({i.compress_type for i in "
        "zipfile.ZipFile(sys.argv[1]).infolist() if i.file_size > 4}))\" " +
        quote(t / "x.zip"));
    EXPECT_EQ(listing, "[" + std::to_string(GetParam().number) + "]\n")
        << "the tool did not write the method";
    fs::create_directories(t / "out");
    EXPECT_TRUE(extractAll(t / "x.zip", t / "out").empty());
    for (const char* name : {"text.txt", "tiny.txt", "empty.txt"})
        EXPECT_TRUE(readFile(t / ("out/" + std::string(name))) ==
                    readFile(t / ("src/" + std::string(name))))
            << name;
}

TEST_P(Methods, DataCutShortIsDamage) {
    TempDir t;
    makeSource(t);
    makeArchive(t, GetParam(), true);
    fs::create_directories(t / "out");
    try {
        extractAll(t / "x.zip", t / "out");
        ADD_FAILURE() << "extracted without an error";
    } catch (const CZipException& e) {
        EXPECT_NE(e.m_iCause, CZipException::generic) << e.GetErrorMessage();
    }
}

// The data ends before the size the headers declare, its CRC matching what there is: damage,
// never a short file and success.
TEST(DeclaredSize, DataShorterThanDeclaredIsDamageWhateverTheCrc) {
    for (const char* method : {"stored", "deflate", "bzip2"}) {
        TempDir t;
        python(R"(
import sys, struct, zipfile
p, method = sys.argv[1], sys.argv[2]
kind = {'stored': zipfile.ZIP_STORED, 'deflate': zipfile.ZIP_DEFLATED, 'bzip2': zipfile.ZIP_BZIP2}[method]
with zipfile.ZipFile(p, 'w', kind) as z: z.writestr('short.txt', b'hello, world')
b = bytearray(open(p, 'rb').read())
for sig, off in ((b'PK\x03\x04', 22), (b'PK\x01\x02', 24)):
    i = b.find(sig); b[i + off:i + off + 4] = struct.pack('<I', 13)
open(p, 'wb').write(b)
)",
               {t / "x.zip", method});
        fs::create_directories(t / "out");
        try {
            extractAll(t / "x.zip", t / "out");
            ADD_FAILURE() << method << ": extracted without an error";
        } catch (const CZipException& e) {
            EXPECT_EQ(e.m_iCause, CZipException::badZipFile) << method;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Methods, ::testing::ValuesIn(kMethods),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
