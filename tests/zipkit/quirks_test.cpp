// Archives as other makers write them (fixtures/make_quirks.py): each comes back whole where the
// common extractors take it, and an entry that fails leaves no file at its name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ostream>

#include "zipkit/exceptions.h"
#include "zipkit/format/entry_times.h"
#include "zipkit_fixtures.h"

namespace {

using namespace zipkit_test;

// Writes the archive of `kind` at `out` with the real maker where it is installed.
void makeQuirk(const std::string& kind, const std::string& out) {
    run("python3 " + quote(std::string(ZIPKIT_FIXTURES) + "/make_quirks.py") + " " + kind + " " +
        quote(out));
}

// The text make_quirks.py gives every file but the "a.txt"s.
std::string textOf(const std::string& name) {
    std::string text = name + ": ";
    for (int i = 0; i < 40; ++i) text += "the quick brown fox jumps over the lazy dog. ";
    return text;
}

// A case's description as a test name: its words run together.
std::string caseName(std::string what) {
    std::erase_if(what, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    return what;
}

struct Quirk {
    const char* what;
    const char* kind;
    std::vector<std::string> tree;  // what the extraction leaves, folders ending in "/"
};
void PrintTo(const Quirk& q, std::ostream* os) { *os << q.what; }

const std::vector<std::string> kThreeFiles{"a.txt", "b/", "b/report.txt", "c.txt"};

class QuirkyArchive : public ::testing::TestWithParam<Quirk> {};

TEST_P(QuirkyArchive, ComesBackWhole) {
    const Quirk& q = GetParam();
    TempDir t;
    makeQuirk(q.kind, t / "x.zip");
    fs::create_directories(t / "out");
    EXPECT_TRUE(extractAll(t / "x.zip", t / "out").empty());
    EXPECT_EQ(listTree(t / "out"), q.tree);
    for (const std::string& name : q.tree) {
        if (name.ends_with("/") || name.starts_with("META-INF")) continue;
        EXPECT_EQ(readFile(t / ("out/" + name)), name.ends_with("a.txt") ? "alpha\n" : textOf(name))
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuirkyArchive,
    ::testing::Values(
        // "META-INF/" deflated to two bytes, with no folder bit: a folder all the same.
        Quirk{"a jar of the jdk",
              "jar",
              {"META-INF/", "META-INF/MANIFEST.MF", "pkg/", "pkg/a.txt", "pkg/deep/",
               "pkg/deep/b.txt"}},
        Quirk{"an end record counting fewer entries", "count-short", kThreeFiles},
        Quirk{"an end record counting and sizing fewer entries", "count-and-size-short",
              kThreeFiles},
        Quirk{"padding after the last extra field", "extra-padding", kThreeFiles},
        Quirk{"central and local extra fields that differ", "extra-lengths-differ", kThreeFiles}),
    [](const auto& row) { return caseName(row.param.what); });

TEST(QuirkyArchive, AFolderEntryHoldingDataIsReportedNotWritten) {
    TempDir t;
    python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('docs/', b'not a folder listing')
    z.writestr('docs/a.txt', b'alpha')
)",
           {t / "x.zip"});
    fs::create_directories(t / "out");
    EXPECT_EQ(extractAll(t / "x.zip", t / "out"),
              std::vector<std::string>{"Skipped \"docs/\": it is a folder entry that holds data."});
    EXPECT_EQ(listTree(t / "out"), (std::vector<std::string>{"docs/", "docs/a.txt"}));
}

TEST(QuirkyArchive, AnEncryptedDirectoryBehindMaskedEndRecordsIsPasswordProtected) {
    TempDir t;
    makeQuirk("encrypted-directory", t / "x.zip");
    CZipArchive zip;
    try {
        zip.Open(t / "x.zip", CZipArchive::zipOpenReadOnly);
        ADD_FAILURE() << "opened";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.m_iCause, CZipException::badPassword);
    }
}

// 7-Zip's NTFS times come back to the 100 ns, before 1970 and past 2038 too.
TEST(QuirkyArchive, NtfsTimesComeBackExactly) {
    TempDir t;
    makeQuirk("ntfs-times", t / "x.zip");
    fs::create_directories(t / "out");
    EXPECT_TRUE(extractAll(t / "x.zip", t / "out").empty());
    struct Expected {
        const char* name;
        std::time_t seconds;
        long nanos;
    };
    for (const Expected& e :
         {Expected{"old.txt", -301233600, 123456700}, Expected{"late.txt", 4107542401, 987654300},
          Expected{"odd.txt", 1625394031, 500000000}}) {
        struct stat st {};
        ASSERT_EQ(::stat((t / ("out/" + std::string(e.name))).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, e.seconds) << e.name;
        EXPECT_EQ(st.st_mtim.tv_nsec, e.nanos) << e.name;
    }
}

// The field's data after its header: reserved bytes, then attribute 1 with three times.
std::vector<unsigned char> ntfsField(std::uint64_t mtimeTicks) {
    std::vector<unsigned char> d(4 + 4 + 24, 0);
    d[4] = 1;
    d[6] = 24;
    for (int i = 0; i < 8; ++i) d[8 + i] = static_cast<unsigned char>(mtimeTicks >> (8 * i));
    return d;
}

TEST(QuirkyArchive, NtfsTimesThatNoDisplayTakesAreHeldAndZeroIsNone) {
    using zipkit::ExactTime;
    const auto read = [](std::uint64_t ticks) {
        const std::vector<unsigned char> d = ntfsField(ticks);
        return zipkit::ntfsModTime(d.data(), d.size());
    };
    EXPECT_EQ(read(0), std::nullopt);
    EXPECT_EQ(read(1), (ExactTime{-11644473600, 100}));  // 1601-01-01, the field's first step
    EXPECT_EQ(read(~std::uint64_t{0}), (ExactTime{253402300799, 0}));
    // The extended timestamp's second wins; the NTFS time adds its fraction only to that second.
    const ExactTime ntfs{1700000000, 250};
    EXPECT_EQ(zipkit::entryExactTime(0, 1700000000u, ntfs), ntfs);
    EXPECT_EQ(zipkit::entryExactTime(0, 1700000005u, ntfs), (ExactTime{1700000005, 0}));
    EXPECT_EQ(zipkit::entryExactTime(315532800, std::nullopt, ntfs), ntfs);
    EXPECT_EQ(zipkit::entryExactTime(315532800, std::nullopt, std::nullopt),
              (ExactTime{315532800, 0}));
}

struct Failing {
    const char* what;
    const char* kind;
    std::vector<int> causes;
};
void PrintTo(const Failing& f, std::ostream* os) { *os << f.what; }

class FailingEntry : public ::testing::TestWithParam<Failing> {};

// The entry before it stays; its own file goes, with the folder made only for it ("b", which the
// archive does not list), as does everything after it.
TEST_P(FailingEntry, LeavesNoFileAtItsName) {
    const Failing& f = GetParam();
    TempDir t;
    makeQuirk(f.kind, t / "x.zip");
    fs::create_directories(t / "out");
    int cause = 0;
    std::string name;
    try {
        extractAll(t / "x.zip", t / "out");
    } catch (const CZipException& e) {
        cause = e.m_iCause;
        name = e.m_szFileName;
    }
    EXPECT_NE(std::find(f.causes.begin(), f.causes.end(), cause), f.causes.end()) << cause;
    EXPECT_EQ(name, "b/report.txt");
    EXPECT_EQ(listTree(t / "out"), (std::vector<std::string>{"a.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailingEntry,
    ::testing::Values(Failing{"a wrong crc", "crc-damaged", {CZipException::badCrc}},
                      Failing{"data cut short",
                              "cut-short",
                              {CZipException::dataError, CZipException::badZipFile}}),
    [](const auto& row) { return caseName(row.param.what); });

struct Stop {
    const char* what;
    std::size_t size;  // of big.txt; smallSettings: relayed above 64 KiB, halved above 128 KiB
    int stopAt;
};
void PrintTo(const Stop& s, std::ostream* os) { *os << s.what; }

class StoppedEntry : public ::testing::TestWithParam<Stop> {};

// Closing the window while a large file is written: whichever path wrote it, nothing stays at its
// name, and what came before it stays.
TEST_P(StoppedEntry, LeavesNoFileAtItsName) {
    const Stop& s = GetParam();
    TempDir t;
    fs::create_directories(t / "src");
    writeFile(t / "src/a.txt", "alpha\n");
    writeFile(t / "src/big.txt", compressibleText(s.size));
    writeFile(t / "src/z.txt", "after\n");
    run("cd " + quote(t / "src") + " && zip -q ../x.zip a.txt big.txt z.txt");
    fs::create_directories(t / "out");
    RecordingCallback cb(s.stopAt);
    int cause = 0;
    try {
        extractAll(t / "x.zip", t / "out", smallSettings(), &cb);
    } catch (const CZipException& e) {
        cause = e.m_iCause;
        EXPECT_EQ(e.m_szFileName, "big.txt");
    }
    EXPECT_TRUE(cause == CZipException::abortedAction || cause == CZipException::abortedSafely)
        << cause;
    EXPECT_EQ(listTree(t / "out"), std::vector<std::string>{"a.txt"});
}

INSTANTIATE_TEST_SUITE_P(Table, StoppedEntry,
                         ::testing::Values(Stop{"decoded whole", 60000, 2},
                                           Stop{"relayed", 120000, 2},
                                           Stop{"with a second half", 4000000, 3}),
                         [](const auto& row) { return caseName(row.param.what); });

}  // namespace
