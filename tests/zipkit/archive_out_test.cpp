// The archive as the kit writes it, record by record: every kind of entry, in the classic form and
// with every record in its Zip64 form, read by every reader users have and by our own, with the
// same names, bytes, modes and times; Zip64 by the number of entries; and the temporary file that
// never outlives a job.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "zipkit/format/archive_bytes.h"
#include "zipkit/format/zip_format.h"
#include "zipkit/format/zip_records.h"
#include "zipkit/zip_archive.h"
#include "zipkit_fixtures.h"

using namespace zipkit_test;

namespace {

std::time_t utc(const char* when) {
    struct tm tm {};
    strptime(when, "%Y-%m-%d %H:%M:%S", &tm);
    return timegm(&tm);
}

void setTime(const std::string& path, std::time_t t) {
    ASSERT_TRUE(run("touch -h -d @" + std::to_string(t) + " " + quote(path)));
}

std::time_t mtimeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mtime;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

const std::string kUtf8Name = "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.txt";
const std::string kLatin1Name = "caf\xE9.txt";

// A tree holding every kind of entry the writer makes: folders (one empty), text that
// compresses, random bytes that are stored, an empty file, a one-byte file, a file cut into
// pieces (smallSettings), a link, modes, names in UTF-8 and in Latin-1, and times before 1980,
// after 2038 and after 2106.
struct EveryKind {
    TempDir t;
    std::string root;
    std::time_t in1975 = utc("1975-03-04 05:06:07");
    std::time_t in2050 = utc("2050-06-01 12:00:01");
    std::time_t in2110 = utc("2110-01-01 00:00:00");
    EveryKind() : root(t / "Every") {
        writeFile(root + "/text.txt", compressibleText(200000));
        writeFile(root + "/noise.bin", randomBytes(70000, 3));
        writeFile(root + "/pieces.txt", compressibleText(300000) + randomBytes(90000, 4));
        writeFile(root + "/empty.txt", "");
        writeFile(root + "/one.txt", "x");
        writeFile(root + "/sub/run.sh", "#!/bin/sh\necho hello\n");
        writeFile(root + "/sub/read-only.txt", "keep me");
        writeFile(root + "/" + kUtf8Name, "UTF-8 name");
        writeFile(root + "/" + kLatin1Name, "Latin-1 name");
        fs::create_directories(root + "/hollow/inner");
        chmod((root + "/sub/run.sh").c_str(), 0755);
        chmod((root + "/sub/read-only.txt").c_str(), 0444);
        symlink("text.txt", (root + "/link").c_str());
        setTime(root + "/one.txt", in1975);
        setTime(root + "/empty.txt", in2050);
        setTime(root + "/noise.bin", in2110);
    }
};

// For each entry: its raw name, the UTF-8 flag, the external attributes' upper half and the
// date and time readers see, as python3's zipfile reads the records.
const char* const kRecords = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i in z.infolist():
    raw = i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')
    print(raw.hex(), i.flag_bits & 0x800, oct(i.external_attr >> 16), i.compress_type, '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time)
)";

class EveryReader : public ::testing::TestWithParam<bool> {};

TEST_P(EveryReader, FindsEveryKindOfEntryAsItWasOnDisk) {
    zipkit::KitSettings small = smallSettings();
    small.zip64Always = GetParam();  // every record in its Zip64 form
    EveryKind tree;
    const std::string archive = tree.t / "Every.zip";
    zipFolder(tree.root, archive, small);

    EXPECT_TRUE(run("unzip -tq " + quote(archive)));
    EXPECT_TRUE(run("7zz t -bd -bso0 " + quote(archive)));
    EXPECT_TRUE(run("bsdtar -tf " + quote(archive) + " > /dev/null"));
    EXPECT_EQ(pythonCapture("import sys\nprint(b'PK\\x06\\x06' in open(sys.argv[1], 'rb').read())",
                            {archive}),
              GetParam() ? "True\n" : "False\n")
        << "the Zip64 end record is there exactly when forced";
    const std::string records = pythonCapture(kRecords, {archive});
    auto hex = [](const std::string& s) {
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (unsigned char c : s) out += {digits[c >> 4], digits[c & 15]};
        return out;
    };
    EXPECT_NE(records.find(hex("Every/" + kUtf8Name) + " 2048 0o100644 0"), std::string::npos)
        << records;
    EXPECT_NE(records.find(hex("Every/" + kLatin1Name) + " 0 0o100644 0"), std::string::npos)
        << records;
    EXPECT_NE(records.find(hex("Every/hollow/inner/") + " 0 0o40755 0"), std::string::npos);
    EXPECT_NE(records.find(hex("Every/link") + " 0 0o120777 0"), std::string::npos);
    EXPECT_NE(records.find(hex("Every/sub/run.sh") + " 0 0o100755"), std::string::npos);
    EXPECT_NE(records.find(hex("Every/pieces.txt") + " 0 0o100644 8"), std::string::npos);
    EXPECT_NE(records.find(hex("Every/noise.bin") + " 0 0o100644 0 2107-12-31 23:59:58"),
              std::string::npos)
        << "past the MS-DOS range the last time it holds";

    // Info-ZIP and bsdtar unpack the same bytes, times and modes.
    ASSERT_TRUE(run("unzip -q " + quote(archive) + " -d " + quote(tree.t / "info")));
    ASSERT_TRUE(run("mkdir -p " + quote(tree.t / "bsd") + " && bsdtar -xf " + quote(archive) +
                    " -C " + quote(tree.t / "bsd")));
    fs::create_directories(tree.t / "mine");
    ASSERT_TRUE(extractAll(archive, tree.t / "mine", small).empty());
    for (const std::string where : {"info", "bsd", "mine"}) {
        SCOPED_TRACE(where);
        const std::string out = tree.t / (where + "/Every");
        EXPECT_EQ(listTree(out), listTree(tree.root));
        for (const std::string& name :
             std::vector<std::string>{"text.txt", "noise.bin", "pieces.txt", "empty.txt", "one.txt",
                                      "sub/run.sh", kUtf8Name, kLatin1Name})
            EXPECT_TRUE(readFile(out + "/" + name) == readFile(tree.root + "/" + name)) << name;
        EXPECT_EQ(fs::read_symlink(out + "/link"), "text.txt");
        EXPECT_EQ(modeOf(out + "/sub/run.sh") & 07777, 0755u);
        EXPECT_EQ(mtimeOf(out + "/one.txt"), tree.in1975);
        if (where != "bsd") {  // bsdtar takes the field's top bit for a sign: 1914
            EXPECT_EQ(mtimeOf(out + "/empty.txt"), tree.in2050);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Records, EveryReader, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "Zip64" : "Classic"; });

// More entries than the end record counts: the Zip64 end record and its locator carry the count.
TEST(ArchiveOut, SixtyFiveThousandFiveHundredThirtySixEntriesAndMoreAreAllThere) {
    TempDir t;
    const std::string root = t / "Many";
    ASSERT_TRUE(
        python("import os, sys\n"
               "for d in range(40):\n"
               "    os.makedirs(f'{sys.argv[1]}/d{d}')\n"
               "    for f in range(1640):\n"
               "        open(f'{sys.argv[1]}/d{d}/f{f}', 'w').close()\n",
               {root}));
    zipFolder(root, t / "Many.zip");
    const std::size_t entries = 1 + 40 + 40 * 1640;
    ASSERT_GT(entries, 65535u);
    EXPECT_EQ(pythonCapture("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                            "assert z.testzip() is None\nprint(len(z.infolist()))",
                            {t / "Many.zip"}),
              std::to_string(entries) + "\n");
    EXPECT_TRUE(run("unzip -tq " + quote(t / "Many.zip") + " > /dev/null"));
    EXPECT_TRUE(run("7zz t -bd -bso0 " + quote(t / "Many.zip")));
    CZipArchive zip;
    zip.Open(t / "Many.zip", CZipArchive::zipOpenReadOnly);
    EXPECT_EQ(zip.GetCount(), static_cast<int>(entries));
    zip.Close();
}

// The archive is written into an anonymous file: nothing shows beside it until it is complete.
TEST(ArchiveOut, NothingShowsBesideTheArchiveWhileItIsWritten) {
    TempDir t;
    writeFile(t / "src/a.txt", compressibleText(100000));
    writeFile(t / "old.zip", "the older archive");
    struct Peek : CZipActionCallback {
        std::string folder;
        std::vector<std::string> seen;
        bool operator()(std::uint64_t) override {
            seen = listTree(folder);
            return true;
        }
    } peek;
    peek.folder = t.path();
    CZipArchive zip;
    zip.SetCallback(&peek);
    zip.Open(t / "old.zip", CZipArchive::zipCreate);
    zip.SetRootPath(t.path());
    zip.AddNewFile(t / "src/a.txt");
    EXPECT_EQ(peek.seen, (std::vector<std::string>{"old.zip", "src/", "src/a.txt"}));
    EXPECT_EQ(readFile(t / "old.zip"), "the older archive");
    zip.Close();
    EXPECT_EQ(listTree(t.path()), (std::vector<std::string>{"old.zip", "src/", "src/a.txt"}));
    EXPECT_TRUE(run("unzip -tq " + quote(t / "old.zip")));
}

// As before the kit wrote its own records: a new archive gets the permissions the umask leaves,
// one written over an older archive keeps the older one's.
TEST(ArchiveOut, AnArchiveWrittenAnewKeepsThePermissionsOfTheOneItReplaces) {
    TempDir t;
    writeFile(t / "a.txt", "a");
    zipOneFile(t / "a.txt", t.path(), t / "fresh.zip");
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(modeOf(t / "fresh.zip") & 07777, 0666u & ~mask);
    writeFile(t / "private.zip", "older");
    chmod((t / "private.zip").c_str(), 0600);
    zipOneFile(t / "a.txt", t.path(), t / "private.zip");
    EXPECT_EQ(modeOf(t / "private.zip") & 07777, 0600u);
    EXPECT_TRUE(run("unzip -tq " + quote(t / "private.zip")));
}

// Settings are the archive's own: two archives written at once, one with every record in its
// Zip64 form, come out each as its settings say.
TEST(ArchiveOut, TwoArchivesWrittenAtOnceKeepTheirOwnSettings) {
    TempDir t;
    writeFile(t / "a.txt", "hello");
    zipkit::KitSettings zip64;
    zip64.zip64Always = true;
    CZipArchive forced;
    CZipArchive plain;
    forced.SetSettings(zip64);
    forced.Open(t / "forced.zip", CZipArchive::zipCreate);
    plain.Open(t / "plain.zip", CZipArchive::zipCreate);
    for (CZipArchive* zip : {&forced, &plain}) {
        zip->SetRootPath(t.path());
        ASSERT_TRUE(zip->AddNewFile(t / "a.txt"));
    }
    forced.Close();
    plain.Close();
    const std::string zip64EndSignature("PK\x06\x06", 4);
    EXPECT_NE(readFile(t / "forced.zip").find(zip64EndSignature), std::string::npos);
    EXPECT_EQ(readFile(t / "plain.zip").find(zip64EndSignature), std::string::npos);
    EXPECT_TRUE(run("unzip -tq " + quote(t / "forced.zip")));
}

TEST(ArchiveOut, SettingsWithASizeOfZeroAreRefused) {
    zipkit::KitSettings zero;
    zero.tunables.pieceSize = 0;
    CZipArchive zip;
    EXPECT_THROW(zip.SetSettings(zero), std::invalid_argument);
}

}  // namespace

namespace {

// The end of an archive for a directory of `count` records, `size` bytes at `offset`, and what
// the classic end record must then hold: a field too small for its value holds all ones and the
// Zip64 end record carries the value, while the fields that fit keep theirs.
struct EndCase {
    const char* name;
    std::uint64_t count, size, offset;
    bool zip64;
    std::uint16_t count16;
    std::uint32_t size32, offset32;
};

std::vector<EndCase> endCases() {
    return {
        {"FewEntries", 3, 150, 1000, false, 3, 150, 1000},
        {"CountBelowTheClassicLimit", 0xFFFE, 150, 1000, false, 0xFFFE, 150, 1000},
        {"CountAtTheClassicLimit", 0xFFFF, 150, 1000, true, 0xFFFF, 150, 1000},
        {"DirectoryOfAllOnes", 2, 0xFFFFFFFF, 40, true, 2, 0xFFFFFFFF, 40},
        {"DirectoryPast4GiB", 2, 150, std::uint64_t{1} << 32, true, 2, 150, 0xFFFFFFFF},
    };
}

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndRecords : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndRecords, SaySoOnlyInTheFieldsThatDoNotFit) {
    using namespace zipkit::format;
    const EndCase& c = GetParam();
    std::vector<unsigned char> end;
    appendEndRecords(end, c.count, c.size, c.offset);
    ASSERT_EQ(end.size(), kEocdSize + (c.zip64 ? kZip64EocdSize + kZip64LocatorSize : 0));
    const unsigned char* eocd = end.data() + end.size() - kEocdSize;
    EXPECT_EQ(le32(eocd), kEocdSig);
    EXPECT_EQ(le16(eocd + 8), c.count16);
    EXPECT_EQ(le16(eocd + 10), c.count16);
    EXPECT_EQ(le32(eocd + 12), c.size32);
    EXPECT_EQ(le32(eocd + 16), c.offset32);
    EXPECT_EQ(le16(eocd + 20), 0);  // no comment
    if (!c.zip64) return;
    const unsigned char* record = end.data();
    EXPECT_EQ(le32(record), kZip64EocdSig);
    EXPECT_EQ(le64(record + 4), kZip64EocdSize - 12);
    EXPECT_EQ(le16(record + 14), 45);  // the version a reader of Zip64 needs
    EXPECT_EQ(le64(record + 24), c.count);
    EXPECT_EQ(le64(record + 32), c.count);
    EXPECT_EQ(le64(record + 40), c.size);
    EXPECT_EQ(le64(record + 48), c.offset);
    const unsigned char* locator = record + kZip64EocdSize;
    EXPECT_EQ(le32(locator), kZip64LocatorSig);
    EXPECT_EQ(le64(locator + 8), c.offset + c.size);
    EXPECT_EQ(le32(locator + 16), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, EndRecords, ::testing::ValuesIn(endCases()),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace

// A repaired view ends in the end records the writer would write for its directory: one writer
// of end records, whoever needs them.
TEST(EndRecords, ARepairedViewEndsAsTheWriterWouldEndIt) {
    using namespace zipkit::format;
    const std::string data = "hello";
    EntryFields entry;
    entry.name = "a.txt";
    entry.crc = 0x3610a686;  // of "hello"
    entry.compSize = entry.size = data.size();
    std::vector<unsigned char> entries;
    appendLocalHeader(entries, entry);
    entries.insert(entries.end(), data.begin(), data.end());
    std::vector<unsigned char> directory;
    appendCentralRecord(directory, entry);
    std::vector<unsigned char> end;
    appendEndRecords(end, 1, directory.size(), entries.size());
    // A stub before the first entry that the offsets do not count, as self-extractors have.
    const std::string stub(700, 'x');
    TempDir t;
    writeFile(t / "x.zip", stub + std::string(entries.begin(), entries.end()) +
                               std::string(directory.begin(), directory.end()) +
                               std::string(end.begin(), end.end()));

    const int fd = open((t / "x.zip").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        zipkit::ArchiveBytes bytes(fd);
        ASSERT_TRUE(bytes.repair());
        // The entries and the directory, zeros over the tail libzip searches for end records,
        // so that it finds no other, then the writer's end records.
        ASSERT_EQ(bytes.size(), entries.size() + directory.size() + kLibzipTail + end.size());
        std::vector<unsigned char> tail(kLibzipTail + end.size());
        ASSERT_TRUE(bytes.readAt(bytes.size() - tail.size(), tail.data(), tail.size()));
        EXPECT_EQ(std::vector<unsigned char>(tail.end() - static_cast<std::ptrdiff_t>(end.size()),
                                             tail.end()),
                  end);
        EXPECT_TRUE(std::all_of(tail.begin(), tail.begin() + kLibzipTail,
                                [](unsigned char b) { return b == 0; }));
    }
    close(fd);
}
