// Entry names: which ones are flagged as UTF-8, and that every name comes back byte for byte.
#include "zipkit/entry_names.h"

#include <gtest/gtest.h>

#include <ostream>

#include "zipkit/zip_archive.h"
#include "zipkit_fixtures.h"

using namespace zipkit_test;

namespace {

struct Utf8Case {
    const char* what;
    std::string bytes;
    bool strict;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.what; }

class StrictUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(StrictUtf8, AcceptsOnlyShortestFormsOfScalarValues) {
    EXPECT_EQ(zipkit::isStrictUtf8(GetParam().bytes), GetParam().strict);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StrictUtf8,
    ::testing::Values(
        Utf8Case{"empty", "", true}, Utf8Case{"ascii", "plain.txt", true},
        Utf8Case{"two_bytes", "\xC3\xA9", true}, Utf8Case{"three_bytes", "\xE2\x82\xAC", true},
        Utf8Case{"four_bytes", "\xF0\x9F\x98\x80", true},
        Utf8Case{"last_scalar", "\xF4\x8F\xBF\xBF", true},
        Utf8Case{"before_surrogates", "\xED\x9F\xBF", true},
        Utf8Case{"after_surrogates", "\xEE\x80\x80", true},
        Utf8Case{"overlong_slash", "a\xC0\xAF", false}, Utf8Case{"overlong_nul", "\xC0\x80", false},
        Utf8Case{"overlong_c1", "\xC1\xBF", false},
        Utf8Case{"overlong_three", "\xE0\x9F\xBF", false},
        Utf8Case{"overlong_four", "\xF0\x8F\xBF\xBF", false},
        Utf8Case{"high_surrogate", "\xED\xA0\x80", false},
        Utf8Case{"low_surrogate", "\xED\xBF\xBF", false},
        Utf8Case{"above_10FFFF", "\xF4\x90\x80\x80", false},
        Utf8Case{"lead_F5", "\xF5\x80\x80\x80", false}, Utf8Case{"lead_FF", "x\xFFy", false},
        Utf8Case{"lone_continuation", "\x80", false}, Utf8Case{"truncated_two", "ab\xC3", false},
        Utf8Case{"truncated_three", "\xE2\x82", false},
        Utf8Case{"truncated_four", "\xF0\x9F\x98", false},
        Utf8Case{"interrupted", "\xE2x\xAC", false}, Utf8Case{"latin1", "caf\xE9.txt", false}),
    [](const auto& p) { return std::string(p.param.what); });

struct FlagCase {
    const char* what;
    std::string name;
    bool flagged;
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.what; }

// The names the round trips use: each file name as Linux may hold it.
const FlagCase kNames[] = {
    {"ascii", "plain name.txt", false},
    {"utf8", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.txt", true},
    {"emoji", "\xF0\x9F\x98\x80.txt", true},
    {"latin1", "caf\xE9.txt", false},
    {"byte_ff", "bad\xFFname.txt", false},
    {"control", "ctl\x01name.txt", false},
    {"control_and_utf8", "\xC3\xA9\x1B[1m.txt", false},
    {"tab", "tab\tname.txt", false},
    {"overlong", "over\xC0\xAFlong.txt", false},
    {"surrogate", "sur\xED\xA0\x80gate.txt", false},
    {"above_10FFFF", "big\xF4\x90\x80\x80.txt", false},
};

class NameFlag : public ::testing::TestWithParam<FlagCase> {};

TEST_P(NameFlag, OnlyStrictNonAsciiUtf8WithoutControlsIsFlagged) {
    EXPECT_EQ(zipkit::wantsUtf8Flag(GetParam().name), GetParam().flagged);
}

INSTANTIATE_TEST_SUITE_P(Names, NameFlag, ::testing::ValuesIn(kNames),
                         [](const auto& p) { return std::string(p.param.what); });

// Lists an archive's entries as "flag|raw name in hex", with python3's zipfile, which also
// proves that it opens the archive and reads every entry's data.
const char* const kRawNames = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i in z.infolist():
    raw = i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')
    print(i.flag_bits & 0x800, raw.hex(), sep='|')
)";

std::string hex(const std::string& s) {
    static const char* const digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class NameRoundTrip : public ::testing::TestWithParam<FlagCase> {
  protected:
    // src/ holds one file named by the case; returns its path.
    std::string makeSource() {
        const std::string file = t / ("src/" + GetParam().name);
        writeFile(file, "content of the file");
        return file;
    }
    TempDir t;
};

TEST_P(NameRoundTrip, OurArchiveOpensEverywhereAndEveryReaderGivesTheBytesBack) {
    const std::string file = makeSource();
    const std::string archive = t / "x.zip";
    {
        CZipArchive zip;
        zip.Open(archive, CZipArchive::zipCreate);
        zip.SetRootPath(t / "src");
        ASSERT_TRUE(zip.AddNewFile(file));
        zip.Close();
    }
    EXPECT_EQ(pythonCapture(kRawNames, {archive}),
              std::string(GetParam().flagged ? "2048|" : "0|") + hex(GetParam().name) + "\n");

    struct Reader {
        const char* label;
        std::string command;  // extracts x.zip into out/
    };
    const std::string in = "cd " + quote(t.path()) + " && mkdir out && ";
    // -^ keeps control characters, which Info-ZIP unzip otherwise leaves out of names.
    for (const Reader& r : {Reader{"unzip", in + "unzip -q -^ x.zip -d out"},
                            Reader{"7zz", in + "cd out && 7zz x -bd -bso0 ../x.zip"},
                            Reader{"bsdtar", in + "bsdtar -xf x.zip -C out"}, Reader{"kit", ""}}) {
        fs::remove_all(t / "out");
        if (r.command.empty()) {
            fs::create_directories(t / "out");
            EXPECT_TRUE(extractAll(archive, t / "out").empty());
        } else {
            ASSERT_TRUE(run(r.command)) << r.label;
        }
        EXPECT_EQ(listTree(t / "out"), std::vector<std::string>{GetParam().name}) << r.label;
        EXPECT_EQ(readFile(t / ("out/" + GetParam().name)), "content of the file") << r.label;
    }
}

TEST_P(NameRoundTrip, ArchivesOfInfoZipComeBackUnderTheSameBytes) {
    makeSource();
    ASSERT_TRUE(run("cd " + quote(t / "src") + " && zip -q -r ../x.zip ."));
    fs::create_directories(t / "out");
    EXPECT_TRUE(extractAll(t / "x.zip", t / "out").empty());
    EXPECT_EQ(listTree(t / "out"), std::vector<std::string>{GetParam().name});
}

INSTANTIATE_TEST_SUITE_P(Names, NameRoundTrip, ::testing::ValuesIn(kNames),
                         [](const auto& p) { return std::string(p.param.what); });

TEST(NameRoundTrip, ATreeWithOneOddNameIsZippedWhole) {
    TempDir t;
    writeFile(t / "D/good.txt", "good");
    writeFile(t / "D/sub/bad\xFFname.txt", "bad");
    writeFile(t / "D/sub/ctl\x01name.txt", "ctl");
    CZipArchive zip;
    zip.Open(t / "D.zip", CZipArchive::zipCreate);
    zip.SetRootPath(t.path());
    ZipArchiveLib::CNameFileFilter all;
    zip.AddNewFile(t / "D", 0);
    zip.AddNewFiles(t / "D", all);
    zip.Close();
    fs::create_directories(t / "out");
    EXPECT_TRUE(extractAll(t / "D.zip", t / "out").empty());
    EXPECT_EQ(listTree(t / "out/D"), listTree(t / "D"));
    EXPECT_EQ(readFile(t / "out/D/sub/ctl\x01name.txt"), "ctl");
}

}  // namespace
