// Archives that the common extractors open although their writers were sloppy: data before the
// first entry, end records that disagree with the directory, junk after the end. Each comes back
// whole; an archive whose entries overlap is still refused, and one whose central directory is
// encrypted says so.
#include <gtest/gtest.h>

#include "zipkit/exceptions.h"
#include "zipkit_fixtures.h"

namespace {

using namespace zipkit_test;

// Makes x.zip in the current folder from base.zip (made by zip from tree/), spoiled as `how` says.
const char* const kSpoil = R"(
import struct, sys, zlib
how = sys.argv[1]
b = open('base.zip', 'rb').read()
e = b.rfind(b'PK\x05\x06')
cd_size, cd_off = struct.unpack('<II', b[e + 12:e + 20])
stub = bytes(range(256)) * 12  # a self-extractor's code, as far as readers care
if how == 'prefix-not-counted':
    out = stub + b
elif how == 'prefix-and-trailing-junk':
    out = stub + b + b'plain trailing junk\n' * 5
elif how == 'comment-cut-short':
    out = b[:e + 20] + struct.pack('<H', 400) + b'only a part of it'
elif how == 'directory-size-wrong':
    out = b[:e + 12] + struct.pack('<I', cd_size + 9) + b[e + 16:]
elif how == 'junk-with-an-end-signature':
    out = b + b'PK\x05\x06' + b'\xff' * 30
open('x.zip', 'wb').write(out)
)";

class SloppyArchive : public ::testing::TestWithParam<const char*> {};

TEST_P(SloppyArchive, ExtractsWhole) {
    TempDir t;
    fs::create_directories(t / "tree/sub");
    writeFile(t / "tree/a.txt", "alpha\n");
    writeFile(t / "tree/sub/b.txt", compressibleText(20000));
    run("cd " + quote(t.path()) + " && zip -qr base.zip tree");
    run("cd " + quote(t.path()) + " && python3 -c " + quote(kSpoil) + " " + GetParam());
    // Read whole, and a record a window: a repaired directory is read in windows as well.
    zipkit::KitSettings windowed;
    windowed.tunables.directoryWindow = 1;
    for (const zipkit::KitSettings& settings : {zipkit::KitSettings{}, windowed}) {
        const std::string out = t / ("out" + std::to_string(settings.tunables.directoryWindow));
        fs::create_directories(out);
        EXPECT_TRUE(extractAll(t / "x.zip", out, settings).empty());
        EXPECT_EQ(listTree(out),
                  (std::vector<std::string>{"tree/", "tree/a.txt", "tree/sub/", "tree/sub/b.txt"}));
        EXPECT_TRUE(readFile(out + "/tree/sub/b.txt") == readFile(t / "tree/sub/b.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SloppyArchive,
                         ::testing::Values("prefix-not-counted", "prefix-and-trailing-junk",
                                           "comment-cut-short", "directory-size-wrong",
                                           "junk-with-an-end-signature"),
                         [](const auto& row) {
                             std::string name = row.param;
                             std::erase(name, '-');
                             return name;
                         });

TEST(SloppyArchive, ASelfExtractorWithItsOffsetsCountedFromTheFileStartExtracts) {
    TempDir t;
    fs::create_directories(t / "tree");
    writeFile(t / "tree/a.txt", "alpha\n");
    run("cd " + quote(t.path()) +
        " && zip -qr base.zip tree && head -c 5000 /bin/true > x.exe && "
        "cat base.zip >> x.exe && zip -qA x.exe");
    fs::create_directories(t / "out");
    EXPECT_TRUE(extractAll(t / "x.exe", t / "out").empty());
    EXPECT_EQ(readFile(t / "out/tree/a.txt"), "alpha\n");
}

// A Unicode Path field names the entry when its CRC matches the stored name, and only then.
TEST(SloppyArchive, AUnicodePathFieldIsUsedWhenItsCrcMatches) {
    for (const bool matching : {true, false}) {
        TempDir t;
        python(R"(
import io, struct, sys, zipfile, zlib
out, matching = sys.argv[1], sys.argv[2] == '1'
raw = 'caf\xe9.txt'.encode('cp437')
crc = zlib.crc32(raw if matching else b'something else')
field = b'\x01' + struct.pack('<I', crc) + 'caf\xe9-unicode.txt'.encode('utf-8')
buf = io.BytesIO()
with zipfile.ZipFile(buf, 'w') as z:
    zi = zipfile.ZipInfo('cafe.txt')
    zi.create_system = 0  # made on MS-DOS, where names without the flag are code page 437
    zi.extra = struct.pack('<HH', 0x7075, len(field)) + field
    z.writestr(zi, b'named twice')
open(out, 'wb').write(buf.getvalue().replace(b'cafe.txt', raw))
)",
               {t / "x.zip", matching ? "1" : "0"});
        fs::create_directories(t / "out");
        EXPECT_TRUE(extractAll(t / "x.zip", t / "out").empty());
        EXPECT_EQ(listTree(t / "out"), std::vector<std::string>{matching ? "caf\xc3\xa9-unicode.txt"
                                                                         : "caf\xc3\xa9.txt"});
    }
}

TEST(SloppyArchive, AnEncryptedCentralDirectoryIsPasswordProtected) {
    TempDir t;
    // A local header with masked values and flags 0x2001, then a directory that is only noise.
    python(R"(
import os, struct, sys
local = struct.pack('<IHHHHHIIIHH', 0x04034B50, 62, 0x2001, 0, 0, 0, 0, 0, 0, 1, 0) + b'1' + os.urandom(64)
directory = os.urandom(120)
end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 1, 1, len(directory), len(local), 0)
open(sys.argv[1], 'wb').write(local + directory + end)
)",
           {t / "x.zip"});
    CZipArchive zip;
    try {
        zip.Open(t / "x.zip", CZipArchive::zipOpenReadOnly);
        ADD_FAILURE() << "opened";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.m_iCause, CZipException::badPassword);
    }
}

}  // namespace

// A writer without Zip64 that lets the 16-bit count wrap: 65,540 entries counted as 4, the
// directory's size and offset right. Info-ZIP's unzip and zipfile read every entry; so does the
// kit, whole or in windows, and the last entry comes out.
TEST(SloppyCount, AWrappedEntryCountReadsEveryEntry) {
    TempDir t;
    const char* const script = R"(
import struct, sys, zlib
out, recs = bytearray(), bytearray()
for i in range(65540):
    name, data = b'f%05d' % i, b'%d\n' % i
    head = struct.pack('<HHHHIIIHH', 0, 0, 0, 0x21, zlib.crc32(data), len(data), len(data),
                       len(name), 0)
    recs += struct.pack('<IHH', 0x02014b50, 20, 20) + head
    recs += struct.pack('<HHHII', 0, 0, 0, 0, len(out)) + name
    out += struct.pack('<IH', 0x04034b50, 20) + head + name + data
start = len(out)
out += recs + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 4, 4, len(recs), start, 0)
open(sys.argv[1], 'wb').write(out)
)";
    ASSERT_TRUE(run("python3 -c " + quote(script) + " " + quote(t / "x.zip")));
    zipkit::KitSettings windowed;
    windowed.tunables.directoryWindow = 1000;
    for (const zipkit::KitSettings& settings : {zipkit::KitSettings{}, windowed}) {
        CZipArchive zip;
        zip.SetSettings(settings);
        zip.Open(t / "x.zip", CZipArchive::zipOpenReadOnly);
        ASSERT_EQ(zip.GetCount(), 65540);
        const std::string out = t / ("out" + std::to_string(settings.tunables.directoryWindow));
        fs::create_directories(out);
        EXPECT_TRUE(zip.ExtractFile(65539, out));
        zip.Close();
        EXPECT_EQ(readFile(out + "/f65539"), "65539\n");
    }
}
