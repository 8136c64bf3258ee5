// A large archive's central directory read a window at a time, and the writer's listing and
// central records spilled to a temporary file: what grows with the entry count stays out of
// memory, and nothing else changes. The bounds are made tiny here so a few dozen entries cross
// many windows and spill many times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "zipkit/zip_archive.h"
#include "zipkit_fixtures.h"

using namespace zipkit_test;

namespace {

zipkit::KitSettings windowsOf(std::size_t entries) {
    zipkit::KitSettings settings;
    settings.tunables.directoryWindow = entries;
    return settings;
}

std::string entryName(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "d%d/f%02d.txt", i % 3, i);
    return buf;
}

// 40 files in three folders, a link and an empty folder: every kind of entry, several windows.
void makeTree(const std::string& root) {
    for (int i = 0; i < 40; ++i)
        writeFile(root + "/" + entryName(i),
                  i % 5 == 0 ? randomBytes(500 + 31 * i, i) : compressibleText(90 * i + 1));
    fs::create_directories(root + "/empty");
    fs::create_symlink("d0/f00.txt", root + "/link");
}

struct Header {
    std::string name;
    std::uint64_t size, compSize;
    std::uint32_t crc, attr, mode;
    std::time_t time;
    bool operator==(const Header&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Header& h) { return os << h.name; }

// Every entry's header, asked for from the first entry on, or from the last one back.
std::vector<Header> headers(const std::string& archive, const zipkit::KitSettings& settings,
                            bool backwards) {
    CZipArchive zip;
    zip.SetSettings(settings);
    zip.Open(archive, CZipArchive::zipOpenReadOnly);
    std::vector<Header> out(static_cast<std::size_t>(zip.GetCount()));
    for (int n = 0; n < zip.GetCount(); ++n) {
        const int i = backwards ? zip.GetCount() - 1 - n : n;
        CZipFileHeader info;
        EXPECT_TRUE(zip.GetFileInfo(info, i)) << i;
        out[static_cast<std::size_t>(i)] = {info.m_strName, info.m_uUncomprSize, info.m_uComprSize,
                                            info.m_uCrc32,  info.m_uAttr,        info.m_uUnixMode,
                                            info.m_tModTime};
    }
    zip.Close();
    return out;
}

struct Maker {
    const char* label;
    const char* command;  // run in the folder that holds Tree/; makes x.zip
};
void PrintTo(const Maker& m, std::ostream* os) { *os << m.label; }

class WindowedRead : public ::testing::TestWithParam<Maker> {};

// Windows of 1, 7 and all entries give the same headers, in order and backwards, and the same
// extracted tree.
TEST_P(WindowedRead, ReadsWhatTheWholeDirectoryReads) {
    TempDir t;
    makeTree(t / "Tree");
    ASSERT_TRUE(run("cd " + quote(t.path()) + " && " + GetParam().command));
    const std::string archive = t / "x.zip";
    const std::vector<Header> whole = headers(archive, {}, false);
    ASSERT_GT(whole.size(), 40u);
    fs::create_directories(t / "whole");
    EXPECT_TRUE(extractAll(archive, t / "whole").empty());
    for (std::size_t window : {1, 7}) {
        EXPECT_EQ(headers(archive, windowsOf(window), false), whole) << window;
        EXPECT_EQ(headers(archive, windowsOf(window), true), whole) << window;
        const std::string out = t / ("w" + std::to_string(window));
        fs::create_directories(out);
        EXPECT_TRUE(extractAll(archive, out, windowsOf(window)).empty());
        EXPECT_TRUE(run("diff -r --no-dereference " + quote(t / "whole") + " " + quote(out)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Makers, WindowedRead,
    ::testing::Values(Maker{"InfoZip", "zip -q -r -y x.zip Tree"},
                      Maker{"InfoZipZip64", "zip -q -r -y -fz x.zip Tree"},
                      Maker{"SevenZip", "7zz a -tzip -bd -bso0 -snl x.zip Tree"},
                      Maker{"Bsdtar", "bsdtar --format zip -cf x.zip Tree"},
                      Maker{"PythonWithAComment",
                            "python3 -c 'import os, zipfile\n"
                            "z = zipfile.ZipFile(\"x.zip\", \"w\", zipfile.ZIP_DEFLATED)\n"
                            "for d, _, fs in sorted(os.walk(\"Tree\")):\n"
                            "    z.write(d)\n"
                            "    for f in sorted(fs): z.write(os.path.join(d, f))\n"
                            "z.comment = b\"made for the windows\"\n"
                            "z.close()'"}),
    [](const auto& p) { return std::string(p.param.label); });

// Archives of odd layouts: records in another order than the entries' data, entries that share
// bytes or run into the directory. Read in windows or whole, the outcome is the same.
TEST(WindowedRead, OddLayoutsAreReadWhole) {
    const char* const head = R"(
import struct, sys, zlib
def entry(name, data):
    crc = zlib.crc32(data)
    return (struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x21, crc, len(data), len(data),
                        len(name), 0) + name + data, (name, crc, len(data)))
def central(rec, offset):
    name, crc, size = rec
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0x21, crc, size, size,
                       len(name), 0, 0, 0, 0, 0, offset) + name
body, recs = b"", []
for i in range(12):
    e, r = entry(b"e%02d" % i, bytes([65 + i]) * (100 + i))
    recs.append((r, len(body)))
    body += e
)";
    struct Case {
        const char* what;
        const char* tail;  // orders `recs`, then writes sys.argv[1]
        bool refused;
    };
    const Case cases[] = {
        {"the directory lists the entries backwards", "recs.reverse()\n", false},
        {"the last record points at the first entry's data", "recs[-1] = (recs[-1][0], 0)\n", true},
        {"an entry's data runs into the directory",
         "r, o = recs[-1]\nrecs[-1] = ((r[0], r[1], r[2] + 40), o)\n", true},
    };
    for (const Case& c : cases) {
        TempDir t;
        const std::string archive = t / "x.zip";
        writeFile(t / "make.py",
                  std::string(head) + c.tail +
                      "cd = b''.join(central(r, o) for r, o in recs)\n"
                      "eocd = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, len(recs), len(recs), "
                      "len(cd), len(body), 0)\n"
                      "open(sys.argv[1], 'wb').write(body + cd + eocd)\n");
        ASSERT_TRUE(run("python3 " + quote(t / "make.py") + " " + quote(archive))) << c.what;
        for (std::size_t window : {std::size_t{16384}, std::size_t{1}, std::size_t{5}}) {
            CZipArchive zip;
            zip.SetSettings(windowsOf(window));
            if (c.refused) {
                try {
                    zip.Open(archive, CZipArchive::zipOpenReadOnly);
                    ADD_FAILURE() << c.what << ": opened with windows of " << window;
                } catch (const CZipException& e) {
                    EXPECT_EQ(e.m_iCause, CZipException::badZipFile) << c.what;
                }
                continue;
            }
            zip.Open(archive, CZipArchive::zipOpenReadOnly);
            EXPECT_EQ(zip.GetCount(), 12) << c.what;
            const std::string out = t / ("out" + std::to_string(window));
            fs::create_directories(out);
            for (int i = 0; i < zip.GetCount(); ++i) EXPECT_TRUE(zip.ExtractFile(i, out)) << i;
            zip.Close();
            EXPECT_TRUE(zip.GetSkippedEntries().empty()) << c.what;
            EXPECT_EQ(listTree(out).size(), 12u) << c.what;
            EXPECT_EQ(readFile(out + "/e07"), std::string(107, 'H')) << c.what;
        }
    }
}

// A listing and a directory spilled every few bytes make the very archive kept in memory makes.
TEST(SpilledWriter, WritesTheSameArchiveByteForByte) {
    TempDir t;
    makeTree(t / "Tree");
    zipFolder(t / "Tree", t / "memory.zip");
    for (std::size_t bound : {1, 7, 300}) {
        zipkit::KitSettings settings;
        settings.tunables.spillAfter = bound;
        const std::string archive = t / ("spilled" + std::to_string(bound) + ".zip");
        zipFolder(t / "Tree", archive, settings);
        EXPECT_EQ(readFile(archive), readFile(t / "memory.zip")) << bound;
    }
    // Nothing of the spill is left beside the archive.
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(t.path())) beside.push_back(e.path().filename());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"Tree", "memory.zip", "spilled1.zip",
                                                "spilled300.zip", "spilled7.zip"}));
}

}  // namespace
