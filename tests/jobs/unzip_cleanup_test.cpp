// A failed unzip leaves behind no empty folder of its own making, and never touches one that
// was there before.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "job_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::run;
using testsupport::shellQuote;
using testsupport::writeFile;

namespace {

struct CleanupCase {
    const char* what;
    // Makes the archive "<root>/photos.zip" (or not) and whatever is at "<root>/photos" before.
    std::function<void(const std::string& root)> make;
    bool folderAfter;          // "<root>/photos" exists after the job
    std::size_t entriesAfter;  // what it holds then
};

void PrintTo(const CleanupCase& c, std::ostream* os) { *os << c.what; }

std::string cd(const std::string& root) { return "cd " + shellQuote(root) + " && "; }

class UnzipCleanup : public testsupport::JobFixture,
                     public ::testing::WithParamInterface<CleanupCase> {};

TEST_P(UnzipCleanup, AFailedJobRemovesOnlyTheEmptyFolderItMade) {
    const CleanupCase& c = GetParam();
    c.make(m_root);
    ASSERT_EQ(unzip(path("photos.zip")).size(), 1u) << "the case is meant to fail";
    EXPECT_EQ(fs::is_directory(path("photos")), c.folderAfter);
    if (c.folderAfter) {
        const auto n = std::distance(fs::directory_iterator(path("photos")), {});
        EXPECT_EQ(static_cast<std::size_t>(n), c.entriesAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnzipCleanup,
    ::testing::Values(CleanupCase{"not an archive",
                                  [](const std::string& root) {
                                      writeFile(root + "/photos.zip", std::string(5000, 'x'));
                                  },
                                  false, 0},
                      CleanupCase{"missing archive", [](const std::string&) {}, false, 0},
                      CleanupCase{"encrypted first entry",
                                  [](const std::string& root) {
                                      writeFile(root + "/a.txt", "secret");
                                      ASSERT_EQ(run(cd(root) + "zip -q -P pw photos.zip a.txt"), 0);
                                  },
                                  false, 0},
                      CleanupCase{"an empty folder that was there before stays",
                                  [](const std::string& root) {
                                      writeFile(root + "/photos.zip", "not a zip at all");
                                      fs::create_directory(root + "/photos");
                                  },
                                  true, 0},
                      CleanupCase{"what was written before the failure stays",
                                  [](const std::string& root) {
                                      writeFile(root + "/1.txt", "one");
                                      writeFile(root + "/2.txt", "two");
                                      ASSERT_EQ(run(cd(root) + "zip -q photos.zip 1.txt && "
                                                               "zip -q -P pw photos.zip 2.txt"),
                                                0);
                                  },
                                  true, 1}),
    testsupport::nameFromWhat);

// Writes ARCHIVE from the entries named after it: a name ending in "/" is a folder entry, "!" in
// front of a name marks the entry whose stored CRC is made wrong; the others hold their own name.
const char* const kEntriesWithABadCrc = R"(
import struct, sys, zipfile, zlib
out, names = sys.argv[1], sys.argv[2:]
with zipfile.ZipFile(out, 'w') as z:
    for name in names:
        z.writestr(name.lstrip('!'), b'' if name.endswith('/') else name.lstrip('!').encode() * 50)
b = open(out, 'rb').read()
for name in names:
    if name.startswith('!'):
        crc = struct.pack('<I', zlib.crc32(name[1:].encode() * 50))
        assert b.count(crc) == 2
        b = b.replace(crc, struct.pack('<I', zlib.crc32(b'not the data')))
open(out, 'wb').write(b)
)";

struct FailedEntryCase {
    const char* what;
    const char* entries;  // as kEntriesWithABadCrc takes them
    const char* before;   // folders made below "<root>/photos" before the job, or ""
    const char* left;     // what "<root>/photos" holds after it, as find lists it, or "gone"
};

void PrintTo(const FailedEntryCase& c, std::ostream* os) { *os << c.what; }

class UnzipFailedEntry : public testsupport::JobFixture,
                         public ::testing::WithParamInterface<FailedEntryCase> {};

// The folders an entry that fails made for itself go with its file; a folder the archive lists,
// one that another entry wrote into and one that was there before all stay.
TEST_P(UnzipFailedEntry, LeavesNoFolderMadeOnlyForIt) {
    const FailedEntryCase& c = GetParam();
    writeFile(path("make.py"), kEntriesWithABadCrc);
    ASSERT_EQ(run("python3 " + shellQuote(path("make.py")) + " " + shellQuote(path("photos.zip")) +
                  " " + c.entries),
              0);
    if (*c.before) fs::create_directories(path("photos/") + c.before);
    const testsupport::Lines lines = unzip(path("photos.zip"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Crc is mismatched."), std::string::npos) << lines[0];
    const std::string left =
        fs::exists(path("photos"))
            ? testsupport::capture(cd(path("photos")) + "find . -mindepth 1 | sort")
            : std::string("gone");
    EXPECT_EQ(left, c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnzipFailedEntry,
    ::testing::Values(FailedEntryCase{"the first entry", "'!a/b/file.txt' c.txt", "", "gone"},
                      FailedEntryCase{"below a folder the archive lists", "a/ '!a/b/file.txt'", "",
                                      "./a\n"},
                      FailedEntryCase{"below a folder another entry wrote into",
                                      "a/ok.txt '!a/b/c/file.txt'", "", "./a\n./a/ok.txt\n"},
                      FailedEntryCase{"below a folder that was there before", "'!a/b/c/d/file.txt'",
                                      "a/b", "./a\n./a/b\n"}),
    testsupport::nameFromWhat);

}  // namespace
