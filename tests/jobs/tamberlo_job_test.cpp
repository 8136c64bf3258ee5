// The headless job runner as benchmarks and scripts use it: its interface is its exit status
// and the message box texts on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::capture;
using testsupport::shellQuote;
using testsupport::writeFile;

namespace {

std::string runner() {
    const char* dir = std::getenv("TAMBERLO_BUILD_DIR");
    return std::string(dir ? dir : ".") + "/tamberlo-job";
}

// Runs the runner; gives what it printed on standard error and its exit status.
std::string job(const std::string& args) {
    return capture(shellQuote(runner()) + " " + args + " 2>&1 >/dev/null; echo \"status=$?\"");
}

TEST(TamberloJob, UsageErrorsExitWithTwo) {
    for (const std::string args : {"", "unzip", "extract a.zip", "zip a b", "zip ''",
                                   "--names NOPE unzip a.zip", "unzip a.zip --names"})
        EXPECT_NE(job(args).find("status=2"), std::string::npos) << args;
}

// A name may hold bytes that a terminal acts on (set its title, clear the screen); standard error
// shows them spelled out, and no control byte but the line ends reaches it.
TEST(TamberloJob, ControlCharactersOfNamesReachStandardErrorSpelledOut) {
    QTemporaryDir tmp;
    const std::string archive = testsupport::makeControlNamesArchive(tmp.path().toStdString());
    const std::string printed = job("unzip " + shellQuote(archive));
    std::string expected = "There was errors during the process:\n\n";
    for (const std::string& line : testsupport::controlNamesReport()) expected += line + "\n";
    EXPECT_EQ(printed, expected + "status=1\n");
    for (const char c : printed)
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F))
            << static_cast<int>(static_cast<unsigned char>(c));
}

TEST(TamberloJob, ZipThenUnzipRoundTripsWithoutABox) {
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    fs::create_directories(root + "/docs/sub");
    writeFile(root + "/docs/sub/a.txt", "alpha");
    EXPECT_EQ(job("zip " + shellQuote(root + "/docs")), "status=0\n");
    ASSERT_TRUE(fs::exists(root + "/docs.zip"));
    fs::rename(root + "/docs", root + "/original");
    EXPECT_EQ(job("unzip " + shellQuote(root + "/docs.zip")), "status=0\n");
    EXPECT_EQ(testsupport::readFile(root + "/docs/docs/sub/a.txt"), "alpha");
}

// What a tree looks like after a round trip: names (raw bytes), file times and folder modes.
struct RoundTrip {
    const char* label;
    std::string (*zipper)(const std::string& root);  // zips root/tree into tree.zip; a command
    bool folderModes;                                // the maker writes an entry for every folder
};

void PrintTo(const RoundTrip& r, std::ostream* os) { *os << r.label; }

class JobRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(JobRoundTrip, NamesTimesAndFolderModesComeBack) {
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    const std::string tree = root + "/tree";
    struct File {
        std::string name;
        std::time_t mtime;
    };
    const std::vector<File> files = {
        {"plain.txt", 1500000000},
        {"\xC3\xA9t\xC3\xA9.txt", 1500000000},
        {"bad\xFFname.txt", 1500000000},
        {"ctl\x01name.txt", 1500000000},
        {"over\xC0\xAFlong.txt", 1500000000},
        {"private/y1979.txt", 315482400},
        {"private/y2040.txt", 2208988800},
        {"ro/y2039odd.txt", 2177452801},
    };
    for (const File& f : files) {
        fs::create_directories(fs::path(tree + "/" + f.name).parent_path());
        writeFile(tree + "/" + f.name, f.name);
        const struct timespec times[2] = {{f.mtime, 0}, {f.mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (tree + "/" + f.name).c_str(), times, 0), 0);
    }
    ::chmod((tree + "/private").c_str(), 0700);
    ::chmod((tree + "/ro").c_str(), 0555);
    const struct timespec folderTime[2] = {{1234567890, 0}, {1234567890, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (tree + "/ro").c_str(), folderTime, 0), 0);

    ASSERT_EQ(testsupport::run(GetParam().zipper(root)), 0);
    ASSERT_TRUE(fs::exists(root + "/tree.zip"));
    fs::rename(tree, root + "/original");
    EXPECT_EQ(job("unzip " + shellQuote(root + "/tree.zip")), "status=0\n");
    const std::string back = root + "/tree/tree";
    for (const File& f : files) {
        EXPECT_EQ(testsupport::readFile(back + "/" + f.name), f.name) << f.name;
        struct stat st {};
        ASSERT_EQ(::stat((back + "/" + f.name).c_str(), &st), 0) << f.name;
        EXPECT_EQ(st.st_mtime, f.mtime) << f.name;
    }
    std::size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(back); it != fs::recursive_directory_iterator();
         ++it)
        count += it->is_regular_file();
    EXPECT_EQ(count, files.size());
    if (GetParam().folderModes) {
        struct stat st {};
        ASSERT_EQ(::stat((back + "/private").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        ASSERT_EQ(::stat((back + "/ro").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0555u);
        EXPECT_EQ(st.st_mtime, 1234567890);
    }
    ::chmod((back + "/ro").c_str(), 0755);
    ::chmod((root + "/original/ro").c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(Makers, JobRoundTrip,
                         ::testing::Values(RoundTrip{"tamberlo_job",
                                                     [](const std::string& root) {
                                                         return shellQuote(runner()) + " zip " +
                                                                shellQuote(root + "/tree") +
                                                                " 2>&1";
                                                     },
                                                     true},
                                           RoundTrip{"info_zip",
                                                     [](const std::string& root) {
                                                         return "cd " + shellQuote(root) +
                                                                " && zip -q -r tree.zip tree";
                                                     },
                                                     true}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(TamberloJob, ABoxGoesToStandardErrorAndExitsWithOne) {
    QTemporaryDir tmp;
    const std::string archive = tmp.path().toStdString() + "/broken.zip";
    writeFile(archive, "this is no archive");
    EXPECT_EQ(job("unzip " + shellQuote(archive)),
              "There was errors during the process:\n\nDamaged or not a zip file.\nstatus=1\n");
}

TEST(TamberloJob, AnEntryWhoseStoredOffsetIsOffByOneIsDamageNotAnInternalError) {
    // Found by the fuzzer: the second entry's local header offset points one byte before it.
    const std::string hex =
        "504b030414000000000000002100e6a7921f0e0000000e000000080000006c696e6b2d6f75742e2e2f2e2e2f63"
        "616e61"
        "72792f78504b0304140000000000e4768f5dbc9c4dd31000000010000000140000006c696e6b2d6f75742f7468"
        "726f75"
        "67682e7478747468726f75676820746865206c696e6b504b0102140314000000000000002100e6a7921f0e0000"
        "000e00"
        "0001080000000000000000000000ffa1000000006c696e6b2d6f7574504b01021403140000000000e4768f5dbc"
        "9c4dd3"
        "10000000100000001400000000000000000000008001350000006c696e6b2d6f75742f7468726f7567682e7478"
        "74504b"
        "0506000000000200020078000000760000000000";
    QTemporaryDir tmp;
    const std::string archive = tmp.path().toStdString() + "/off.zip";
    writeFile(archive, QByteArray::fromHex(QByteArray::fromStdString(hex)).toStdString());
    const std::string out = job("unzip " + shellQuote(archive));
    EXPECT_NE(out.find("Damaged or not a zip file.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("An internal error."), std::string::npos) << out;
    EXPECT_NE(out.find("status=1"), std::string::npos) << out;
}

// Archives from a Windows of the user's language: names without the UTF-8 flag, in its DOS code
// page, folders separated by backslashes. The locale is only named, not generated: the job goes by
// the variables.
struct LegacyArchive {
    const char* label;
    const char* locale;  // LANG for the job
    const char* codec;   // python3's name of the DOS code page
    std::string name;    // UTF-8, "\" between folders, as stored in that code page
    std::string extracted;
};

void PrintTo(const LegacyArchive& a, std::ostream* os) { *os << a.label; }

// Writes archive ARGV[1] of files holding ARGV[3], named ARGV[4:] (UTF-8) in python3's codec
// ARGV[2], made by MS-DOS and without the UTF-8 flag, which python3 would set for any non-ASCII
// name.
const char* const kDosNamesZip = R"(
import sys, zipfile
class RawName(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.raw, self.flag_bits
archive, codec, data = sys.argv[1], sys.argv[2], sys.argv[3].encode()
with zipfile.ZipFile(archive, 'w') as z:
    for name in sys.argv[4:]:
        zi = RawName('entry', (2020, 1, 2, 3, 4, 6))
        zi.raw = name.encode(codec)
        zi.create_system = 0
        z.writestr(zi, data)
)";

int writeDosNamesZip(const std::string& archive, const std::string& codec, const std::string& data,
                     const std::vector<std::string>& names) {
    std::string command = "python3 -c " + shellQuote(kDosNamesZip) + " " + shellQuote(archive) +
                          " " + shellQuote(codec) + " " + shellQuote(data);
    for (const std::string& name : names) command += " " + shellQuote(name);
    return testsupport::run(command);
}

class JobLegacyNames : public ::testing::TestWithParam<LegacyArchive> {};

TEST_P(JobLegacyNames, ComeOutInTheLanguageOfTheUser) {
    const LegacyArchive& a = GetParam();
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    ASSERT_EQ(writeDosNamesZip(root + "/names.zip", a.codec, "legacy", {a.name}), 0);
    const std::string out = capture(
        "env -u LC_ALL -u LC_CTYPE LANG=" + std::string(a.locale) + " " + shellQuote(runner()) +
        " unzip " + shellQuote(root + "/names.zip") + " 2>&1 >/dev/null; echo \"status=$?\"");
    EXPECT_NE(out.find("status=0"), std::string::npos) << out;
    EXPECT_EQ(testsupport::readFile(root + "/names/" + a.extracted), "legacy");
}

INSTANTIATE_TEST_SUITE_P(
    Languages, JobLegacyNames,
    ::testing::Values(
        LegacyArchive{"russian", "ru_RU.UTF-8", "cp866", "Папка\\Привет.txt", "Папка/Привет.txt"},
        LegacyArchive{"greek", "el_GR.UTF-8", "cp737", "Φάκελος\\Γειά σου.txt",
                      "Φάκελος/Γειά σου.txt"},
        // 表 is 0x95 0x5C: its second byte is no separator.
        LegacyArchive{"japanese", "ja_JP.UTF-8", "cp932", "資料\\表.txt", "資料/表.txt"},
        LegacyArchive{"chinese_simplified", "zh_CN.UTF-8", "cp936", "中文\\文件.txt",
                      "中文/文件.txt"},
        // 功 is 0xA5 0x5C.
        LegacyArchive{"chinese_traditional", "zh_TW.UTF-8", "cp950", "功能\\說明.txt",
                      "功能/說明.txt"},
        LegacyArchive{"korean", "ko_KR.UTF-8", "cp949", "한국어\\파일.txt", "한국어/파일.txt"}),
    [](const auto& p) { return std::string(p.param.label); });

// An archive whose names no Windows would write: KOI8-R from a DOS maker. Only the user can tell,
// and --names does, for every unflagged name of the archive.
TEST(TamberloJob, NamesOptionReadsTheUnflaggedNamesInItsCharset) {
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    ASSERT_EQ(writeDosNamesZip(root + "/koi.zip", "koi8_r", "koi8",
                               {"Отчёт за март.txt", "Папка/Привет.txt"}),
              0);
    EXPECT_EQ(job("--names KOI8-R unzip " + shellQuote(root + "/koi.zip")), "status=0\n");
    EXPECT_EQ(testsupport::readFile(root + "/koi/Отчёт за март.txt"), "koi8");
    EXPECT_EQ(testsupport::readFile(root + "/koi/Папка/Привет.txt"), "koi8");
}

// Makers of archives on Linux: each zips the folder root/odd into root/odd.zip.
struct LinuxMaker {
    const char* label;
    std::string (*command)(const std::string& root);
};

void PrintTo(const LinuxMaker& m, std::ostream* os) { *os << m.label; }

class JobLinuxBackslash : public ::testing::TestWithParam<LinuxMaker> {};

TEST_P(JobLinuxBackslash, IsACharacterOfTheName) {
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    fs::create_directories(root + "/odd");
    writeFile(root + "/odd/a\\b\\c.txt", "abc");
    writeFile(root + "/odd/\xC3\xA9\\d.txt", "utf8");
    writeFile(root + "/odd/x\\", "");
    ASSERT_EQ(testsupport::run(GetParam().command(root)), 0);
    fs::rename(root + "/odd", root + "/original");
    EXPECT_EQ(job("unzip " + shellQuote(root + "/odd.zip")), "status=0\n");
    // Our own zip job keeps the folder's name in the archive; the others were run inside it.
    std::string back = root + "/odd";
    if (fs::is_directory(back + "/odd")) back += "/odd";
    EXPECT_EQ(testsupport::readFile(back + "/a\\b\\c.txt"), "abc");
    EXPECT_EQ(testsupport::readFile(back + "/\xC3\xA9\\d.txt"), "utf8");
    EXPECT_TRUE(fs::is_regular_file(back + "/x\\"))
        << "an empty file whose name ends in a backslash";
    EXPECT_FALSE(fs::exists(back + "/a"));
}

INSTANTIATE_TEST_SUITE_P(Makers, JobLinuxBackslash,
                         ::testing::Values(LinuxMaker{"info_zip",
                                                      [](const std::string& root) {
                                                          return "cd " + shellQuote(root + "/odd") +
                                                                 " && zip -q -r ../odd.zip .";
                                                      }},
                                           LinuxMaker{"sevenzip",
                                                      [](const std::string& root) {
                                                          return "cd " + shellQuote(root + "/odd") +
                                                                 " && 7zz a -bd -bso0 ../odd.zip .";
                                                      }},
                                           LinuxMaker{"bsdtar",
                                                      [](const std::string& root) {
                                                          return "cd " + shellQuote(root + "/odd") +
                                                                 " && bsdtar -a -cf ../odd.zip .";
                                                      }},
                                           LinuxMaker{"tamberlo_job",
                                                      [](const std::string& root) {
                                                          return shellQuote(runner()) + " zip " +
                                                                 shellQuote(root + "/odd") +
                                                                 " 2>&1";
                                                      }}),
                         [](const auto& p) { return std::string(p.param.label); });

}  // namespace
