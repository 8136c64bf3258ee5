// Folder entries' modes and times are restored once their contents are written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>

#include "zipkit/zip_archive.h"
#include "zipkit_fixtures.h"

using namespace zipkit_test;

namespace {

constexpr std::time_t kTopTime = 1000000000;       // 2001-09-09
constexpr std::time_t kPrivateTime = 1100000000;   // 2004-11-09
constexpr std::time_t kReadOnlyTime = 1200000000;  // 2008-01-10
constexpr std::time_t kInnerTime = 1300000000;     // 2011-03-13

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

void setTime(const std::string& path, std::time_t t) {
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

struct Maker {
    const char* label;
    const char* command;  // run in the folder that holds top/; makes x.zip with an entry per folder
};

void PrintTo(const Maker& m, std::ostream* os) { *os << m.label; }

class FolderRoundTrip : public ::testing::TestWithParam<Maker> {};

// top/ 0750, top/private/ 0700, top/ro/ 0555 holding ro/inner/ 0500: each with files and a time.
TEST_P(FolderRoundTrip, ModesAndTimesComeBackAfterTheirFiles) {
    TempDir t;
    writeFile(t / "top/a.txt", "a");
    writeFile(t / "top/private/secret.txt", "s");
    writeFile(t / "top/ro/r.txt", "r");
    writeFile(t / "top/ro/inner/deep.txt", "d");
    chmod((t / "top/ro/inner").c_str(), 0500);
    chmod((t / "top/ro").c_str(), 0555);
    chmod((t / "top/private").c_str(), 0700);
    chmod((t / "top").c_str(), 0750);
    setTime(t / "top/ro/inner", kInnerTime);
    setTime(t / "top/ro", kReadOnlyTime);
    setTime(t / "top/private", kPrivateTime);
    setTime(t / "top", kTopTime);
    ASSERT_TRUE(run("cd " + quote(t.path()) + " && " + GetParam().command));

    fs::create_directories(t / "out");
    EXPECT_TRUE(extractAll(t / "x.zip", t / "out").empty());
    EXPECT_EQ(readFile(t / "out/top/ro/inner/deep.txt"), "d");
    EXPECT_EQ(readFile(t / "out/top/ro/r.txt"), "r");
    EXPECT_EQ(readFile(t / "out/top/private/secret.txt"), "s");
    struct Expect {
        const char* path;
        mode_t mode;
        std::time_t mtime;
    };
    for (const Expect& e :
         {Expect{"top", 0750, kTopTime}, Expect{"top/private", 0700, kPrivateTime},
          Expect{"top/ro", 0555, kReadOnlyTime}, Expect{"top/ro/inner", 0500, kInnerTime}}) {
        const struct stat st = statOf(t / "out/" + e.path);
        EXPECT_EQ(st.st_mode & 07777, e.mode) << e.path;
        EXPECT_EQ(st.st_mtime, e.mtime) << e.path;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Makers, FolderRoundTrip,
    ::testing::Values(
        Maker{"zip", "zip -q -r x.zip top"}, Maker{"bsdtar", "bsdtar --format zip -cf x.zip top"},
        // Folder entries after their files, deepest last: nothing may depend on order.
        Maker{"python_folders_last", R"(python3 -c "
import os, zipfile
with zipfile.ZipFile('x.zip', 'w') as z:
    dirs = []
    for root, ds, fs in os.walk('top'):
        dirs.append(root)
        for f in fs: z.write(os.path.join(root, f))
    for d in dirs: z.write(d)
")"}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(FolderAttributes, AFailedExtractionLeavesEveryFolderOpenToItsOwner) {
    TempDir t;
    writeFile(t / "src/ro/a.txt", "a");
    writeFile(t / "src/ro/z.txt", compressibleText(50000));
    chmod((t / "src/ro").c_str(), 0555);
    ASSERT_TRUE(run("cd " + quote(t / "src") + " && zip -q ../x.zip ro ro/a.txt ro/z.txt"));
    // Damage the last entry's data, so its CRC fails after the folder and a.txt are written.
    std::string bytes = readFile(t / "x.zip");
    const auto at = bytes.rfind("ro/z.txt", bytes.find("PK\x01\x02"));
    bytes[at + 8 + 100] = static_cast<char>(bytes[at + 8 + 100] ^ 0x55);
    writeFile(t / "x.zip", bytes);

    fs::create_directories(t / "out");
    EXPECT_ANY_THROW(extractAll(t / "x.zip", t / "out"));
    EXPECT_EQ(readFile(t / "out/ro/a.txt"), "a");
    EXPECT_EQ(statOf(t / "out/ro").st_mode & 0700, 0700u)
        << "still writable, so the job can be redone";
}

TEST(FolderAttributes, ALinkInPlaceOfAFolderIsNeverFollowed) {
    TempDir t;
    // outside/ must keep its mode though the archive's folder entry "d/" names the link's place.
    fs::create_directories(t / "outside");
    chmod((t / "outside").c_str(), 0751);
    fs::create_directories(t / "out");
    symlink((t / "outside").c_str(), (t / "out/d").c_str());
    python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    zi = zipfile.ZipInfo('d/', (2001, 1, 1, 0, 0, 0)); zi.external_attr = (0o40500 << 16) | 0x10
    z.writestr(zi, b'')
)",
           {t / "x.zip"});
    extractAll(t / "x.zip", t / "out");
    EXPECT_EQ(statOf(t / "outside").st_mode & 07777, 0751u);
}

}  // namespace
