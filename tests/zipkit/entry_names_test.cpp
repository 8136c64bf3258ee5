// Entry names: which ones are flagged as UTF-8, and that every name comes back byte for byte.
#include "zipkit/format/entry_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "test_names.h"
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
    // Whether Info-ZIP's zip flags it: zip 3.0 works in UTF-8 when it can set the locale
    // en_US.UTF-8 (whatever the user's), and then flags every name whose bytes follow UTF-8's
    // pattern, control characters and values above U+10FFFF too.
    bool infoZipFlags;
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.what; }

// The names the round trips use: each file name as Linux may hold it.
const FlagCase kNames[] = {
    {"ascii", "plain name.txt", false, false},
    {"utf8", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.txt", true, true},
    {"emoji", "\xF0\x9F\x98\x80.txt", true, true},
    {"latin1", "caf\xE9.txt", false, false},
    {"byte_ff", "bad\xFFname.txt", false, false},
    {"control", "ctl\x01name.txt", false, false},
    {"control_and_utf8", "\xC3\xA9\x1B[1m.txt", false, true},
    {"tab", "tab\tname.txt", false, false},
    {"overlong", "over\xC0\xAFlong.txt", false, false},
    {"surrogate", "sur\xED\xA0\x80gate.txt", false, false},
    {"above_10FFFF", "big\xF4\x90\x80\x80.txt", false, true},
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
    zipOneFile(file, t / "src", archive);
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

// Sets (argv[2] "1") or clears the UTF-8 flag of every entry of the archive argv[1], in its
// local header and its central record alike.
const char* const kSetUtf8Flag = R"(
import struct, sys
path, on = sys.argv[1], sys.argv[2] == '1'
d = bytearray(open(path, 'rb').read())
def patch(at):
    flags = struct.unpack_from('<H', d, at)[0]
    struct.pack_into('<H', d, at, flags | 0x800 if on else flags & ~0x800)
end = d.rfind(b'PK\x05\x06')
count, size, offset = struct.unpack_from('<HII', d, end + 10)
p = offset
for _ in range(count):
    patch(p + 8)
    patch(struct.unpack_from('<I', d, p + 42)[0] + 6)
    n, x, c = struct.unpack_from('<HHH', d, p + 28)
    p += 46 + n + x + c
open(path, 'wb').write(d)
)";

// Info-ZIP's zip flags a name or not by whether en_US.UTF-8 is installed (locales-all), not by
// the user's locale: both forms are made from its archive by setting the flag as zip would have
// set it, so the test asks the same on every machine.
TEST_P(NameRoundTrip, ArchivesOfInfoZipComeBackUnderTheSameBytes) {
    makeSource();
    ASSERT_TRUE(run("cd " + quote(t / "src") + " && zip -q -r ../x.zip ."));
    for (const bool utf8Locale : {false, true}) {
        SCOPED_TRACE(utf8Locale ? "zip in UTF-8" : "zip without UTF-8");
        fs::copy_file(t / "x.zip", t / "form.zip", fs::copy_options::overwrite_existing);
        const bool flag = utf8Locale && GetParam().infoZipFlags;
        ASSERT_TRUE(python(kSetUtf8Flag, {t / "form.zip", flag ? "1" : "0"}));
        fs::remove_all(t / "out");
        fs::create_directories(t / "out");
        EXPECT_TRUE(extractAll(t / "form.zip", t / "out").empty());
        EXPECT_EQ(listTree(t / "out"), std::vector<std::string>{GetParam().name});
    }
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

struct LocaleCase {
    const char* locale;
    unsigned codePage;
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.locale; }

class LocaleCodePage : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleCodePage, IsTheDosCodePageOfTheLanguage) {
    EXPECT_EQ(zipkit::dosCodePageOfLocale(GetParam().locale), GetParam().codePage);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocaleCodePage,
    ::testing::Values(
        LocaleCase{"", 437}, LocaleCase{"C", 437}, LocaleCase{"C.UTF-8", 437},
        LocaleCase{"POSIX", 437}, LocaleCase{"en_US.UTF-8", 437}, LocaleCase{"en_GB.UTF-8", 437},
        LocaleCase{"xx_YY.UTF-8", 437}, LocaleCase{"ru_RU.UTF-8", 866}, LocaleCase{"ru_UA", 866},
        LocaleCase{"uk_UA.UTF-8", 866}, LocaleCase{"be_BY.UTF-8", 866},
        LocaleCase{"bg_BG.UTF-8", 866}, LocaleCase{"el_GR.UTF-8", 737}, LocaleCase{"el_CY", 737},
        LocaleCase{"ja_JP.UTF-8", 932}, LocaleCase{"ja_JP.eucJP", 932},
        LocaleCase{"zh_CN.UTF-8", 936}, LocaleCase{"zh_SG.GBK", 936}, LocaleCase{"zh", 936},
        LocaleCase{"zh_TW.UTF-8", 950}, LocaleCase{"zh_HK.UTF-8", 950}, LocaleCase{"zh_MO", 950},
        LocaleCase{"ko_KR.UTF-8", 949}, LocaleCase{"de_DE.UTF-8", 850},
        LocaleCase{"fr_FR@euro", 850}, LocaleCase{"pt_BR.UTF-8", 850},
        LocaleCase{"pl_PL.UTF-8", 852}, LocaleCase{"sr_RS", 855}, LocaleCase{"sr_RS@latin", 852},
        LocaleCase{"tr_TR.UTF-8", 857}, LocaleCase{"he_IL.UTF-8", 862}),
    [](const auto& p) {
        const std::string name = testsupport::testName(p.param.locale);
        return name.empty() ? std::string("empty") : name;
    });

TEST(UserLocale, IsLcAllThenLcCtypeThenLangAndAnEmptyOneCountsAsUnset) {
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv ctype("LC_CTYPE", "");
    ScopedEnv lang("LANG", "ru_RU.UTF-8");
    EXPECT_EQ(zipkit::userLocaleName(), "ru_RU.UTF-8");
    setenv("LC_CTYPE", "el_GR.UTF-8", 1);
    EXPECT_EQ(zipkit::userLocaleName(), "el_GR.UTF-8");
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(zipkit::userLocaleName(), "ja_JP.UTF-8");
}

TEST(DecodeCleanly, RefusesBytesTheCodePageLacksAndControlCharacters) {
    EXPECT_EQ(zipkit::decodeCleanly("\x95\x5C.txt", 932),
              "\xE8\xA1\xA8.txt");  // 表: its second byte is 0x5C
    EXPECT_EQ(zipkit::decodeCleanly("\x95", 932), std::nullopt) << "a lead byte cut short";
    EXPECT_EQ(zipkit::decodeCleanly("\x8F\xE0\xA8\xA2\xA5\xE2.txt", 932), std::nullopt)
        << "0x2E cannot follow 0xE2";
    EXPECT_EQ(zipkit::decodeCleanly("\x80.txt", 949), std::nullopt)
        << "0x80 is no character of 949";
    EXPECT_EQ(zipkit::decodeCleanly("a\x01\x8F.txt", 866), std::nullopt) << "C0 control";
    EXPECT_EQ(zipkit::decodeCleanly("a\x7F.txt", 866), std::nullopt) << "DEL";
    EXPECT_EQ(zipkit::decodeCleanly("\x80.txt", 932), std::nullopt)
        << "932 maps 0x80 to the C1 control U+0080";
    EXPECT_EQ(zipkit::decodeCleanly("\x8F.txt", 866), "\xD0\x9F.txt");
}

// How a name stored in an archive comes out on disk, by its maker, its flag and the user's locale.
struct LegacyCase {
    const char* what;
    std::string raw;  // the stored bytes
    int madeBy;
    bool flagged;
    const char* locale;  // LC_ALL while the archive is read
    std::vector<std::string> tree;
};

void PrintTo(const LegacyCase& c, std::ostream* os) { *os << c.what; }

// python3 flags every non-ASCII name as UTF-8; this ZipInfo stores the bytes it is given instead.
const char* const kRawNameZip = R"(
import sys, zipfile
class RawName(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.raw, self.flag_bits
zi = RawName('entry', (2020, 1, 2, 3, 4, 6))
zi.raw = bytes.fromhex(sys.argv[2])
zi.create_system = int(sys.argv[3])
if sys.argv[4] == '1':
    zi.flag_bits |= 0x800
if zi.create_system == 3:
    zi.external_attr = 0o100644 << 16
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr(zi, b'')
)";

class LegacyName : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyName, IsReadInTheCodePageOfItsMakerAndSplitOnlyAtItsSeparators) {
    const LegacyCase& c = GetParam();
    TempDir t;
    ASSERT_TRUE(python(kRawNameZip,
                       {t / "x.zip", hex(c.raw), std::to_string(c.madeBy), c.flagged ? "1" : "0"}));
    ScopedEnv locale("LC_ALL", c.locale);
    fs::create_directories(t / "out");
    EXPECT_TRUE(extractAll(t / "x.zip", t / "out").empty());
    EXPECT_EQ(listTree(t / "out"), c.tree);
}

const std::string kRussian866 = "\x8F\xE0\xA8\xA2\xA5\xE2.txt";  // Привет.txt
const std::string kTaiwan950 =
    "\xA5\x5C\xAF\xE0\x5C\xBB\xA1\xA9\xFA.txt";  // 功能\說明.txt: 功 ends in 0x5C

INSTANTIATE_TEST_SUITE_P(
    Table, LegacyName,
    ::testing::Values(
        LegacyCase{"ru_cp866", kRussian866, 0, false, "ru_RU.UTF-8", {"Привет.txt"}},
        LegacyCase{"uk_cp866_ntfs", kRussian866, 11, false, "uk_UA.UTF-8", {"Привет.txt"}},
        // Recognised as Russian now that the charset is chosen from the names, not the locale
        // (it was "Åα¿óÑΓ.txt", code page 437, the page of an English locale).
        LegacyCase{
            "ru_bytes_in_english_locale", kRussian866, 0, false, "en_US.UTF-8", {"Привет.txt"}},
        LegacyCase{"el_cp737",
                   "\x82\x9C\xA0\xE1 \xA9\xA6\xAC.txt",
                   0,
                   false,
                   "el_GR.UTF-8",
                   {"Γειά σου.txt"}},
        LegacyCase{"ja_cp932_second_byte_5c",
                   "\x8E\x91\x97\xBF\x5C\x95\x5C.txt",  // 資料\表.txt
                   0,
                   false,
                   "ja_JP.UTF-8",
                   {"資料/", "資料/表.txt"}},
        // Read in 866 although the locale suggests 932: the names, not the locale, decide (the
        // name decodes in 932 only as rare kanji and half-width kana; it used to fall back to
        // 437 as "Åα¿óÑΓ.txt").
        LegacyCase{"ja_locale_not_clean_falls_back_to_437",
                   kRussian866,
                   0,
                   false,
                   "ja_JP.UTF-8",
                   {"Привет.txt"}},
        LegacyCase{
            "dos_symbols_fall_back_to_437", "\xFE\xFE.txt", 0, false, "en_US.UTF-8", {"■■.txt"}},
        LegacyCase{"zh_cn_cp936", "\xD6\xD0\xCE\xC4.txt", 0, false, "zh_CN.UTF-8", {"中文.txt"}},
        LegacyCase{"zh_tw_cp950", kTaiwan950, 0, false, "zh_TW.UTF-8", {"功能/", "功能/說明.txt"}},
        LegacyCase{
            "zh_hk_cp950_vfat", kTaiwan950, 14, false, "zh_HK.UTF-8", {"功能/", "功能/說明.txt"}},
        LegacyCase{
            "ko_cp949", "\xC7\xD1\xB1\xB9\xBE\xEE.txt", 0, false, "ko_KR.UTF-8", {"한국어.txt"}},
        LegacyCase{"pt_cp850", "A\x87\xC6o \x9B.txt", 0, false, "pt_PT.UTF-8", {"Ação ø.txt"}},
        LegacyCase{"en_cp437", "A\x87\xC6o \x9B.txt", 0, false, "en_US.UTF-8", {"Aç╞o ¢.txt"}},
        LegacyCase{"pl_cp852", "Za\xBE\xA2\x88\x86.txt", 0, false, "pl_PL.UTF-8", {"Zażółć.txt"}},
        LegacyCase{
            "unflagged_utf8_stays_utf8", "Привет.txt", 0, false, "ru_RU.UTF-8", {"Привет.txt"}},
        LegacyCase{"dos_backslashes_separate",
                   "a\\b\\c.txt",
                   0,
                   false,
                   "C.UTF-8",
                   {"a/", "a/b/", "a/b/c.txt"}},
        LegacyCase{"dos_trailing_backslash_is_a_folder", "x\\", 0, false, "C.UTF-8", {"x/"}},
        LegacyCase{
            "unix_backslash_is_a_character", "a\\b\\c.txt", 3, false, "C.UTF-8", {"a\\b\\c.txt"}},
        LegacyCase{"unix_trailing_backslash_is_a_file", "x\\", 3, false, "C.UTF-8", {"x\\"}},
        // An old Unix zip (version made by 2.0) in a Shift-JIS locale: its bytes are now read as
        // Shift-JIS (they stayed bytes, "\x95\x5C.txt"), and the 0x5C inside 表 is no separator.
        // Zips of version 3.0 on (Info-ZIP 3, this kit) keep such bytes: NameRoundTrip.
        LegacyCase{
            "unix_cp932_bytes_stay_bytes", "\x95\x5C.txt", 3, false, "ja_JP.UTF-8", {"表.txt"}},
        // Six capitals in KOI8-R are all letters in ISO 8859-8 too, but a Hebrew word ends
        // in no non-final pe (it was read as "נעיקופ").
        LegacyCase{"unix_koi8r_capitals",
                   "\xF0\xF2\xE9\xF7\xE5\xF4.txt",
                   3,
                   false,
                   "C.UTF-8",
                   {"ПРИВЕТ.txt"}},
        LegacyCase{
            "macos_cp866_bytes_stay_bytes", kRussian866, 19, false, "ru_RU.UTF-8", {kRussian866}},
        LegacyCase{"flagged_from_unix_keeps_backslash",
                   "\xC3\xA9\\b.txt",
                   3,
                   true,
                   "C.UTF-8",
                   {"é\\b.txt"}},
        LegacyCase{"flagged_from_dos_splits_at_backslash",
                   "\xC3\xA9\\b.txt",
                   0,
                   true,
                   "ru_RU.UTF-8",
                   {"é/", "é/b.txt"}},
        LegacyCase{
            "ascii_is_ascii_in_any_locale", "plain.txt", 0, false, "ja_JP.UTF-8", {"plain.txt"}}),
    [](const auto& p) { return std::string(p.param.what); });

// One entry with an odd name among others, as other readers open such archives (Info-ZIP unzip,
// 7zz and python3's zipfile all do): the odd entry costs itself at most.
struct OddNameCase {
    const char* what;
    std::string raw;  // the stored name
    bool flagged;
    std::vector<std::string> report;  // the lines of the entries not extracted
};

void PrintTo(const OddNameCase& c, std::ostream* os) { *os << c.what; }

// Writes argv[1]: seven entries of distinct data, each also written below argv[2] as the file it
// must become, and at the sixth place (in the second window of five of smallSettings) the name
// of hex argv[3], flagged UTF-8 when argv[4] is "1", whose data goes to argv[2]/../odd.
const char* const kOddNameZip = R"(
import os, sys, zipfile
class RawName(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.raw, self.flag_bits
archive, expect, odd, flagged = sys.argv[1], sys.argv[2], bytes.fromhex(sys.argv[3]), sys.argv[4]
names = [b'a.txt', b'sub/b.bin', b'sub/deeper/c.txt', b'd.txt', b'e.bin', odd, b'f.txt', b'g.bin']
with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:
    for i, name in enumerate(names):
        data = bytes((i * 37 + k * k) % 256 for k in range(3000 + 100 * i))
        zi = RawName('entry', (2020, 1, 2, 3, 4, 6))
        zi.raw = name
        zi.create_system = 3
        zi.external_attr = 0o100644 << 16
        zi.compress_type = zipfile.ZIP_DEFLATED
        if name == odd and flagged == '1':
            zi.flag_bits |= 0x800
        z.writestr(zi, data)
        path = os.path.join(expect, '..', 'odd') if name == odd else os.path.join(expect, name.decode())
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, 'wb').write(data)
)";

class OddName : public ::testing::TestWithParam<OddNameCase> {};

TEST_P(OddName, CostsThatEntryAtMostAndEveryOtherLandsByteForByte) {
    const OddNameCase& c = GetParam();
    for (const bool windows : {false, true}) {
        SCOPED_TRACE(windows ? "directory read in windows" : "directory read whole");
        TempDir t;
        ASSERT_TRUE(
            python(kOddNameZip, {t / "x.zip", t / "expect", hex(c.raw), c.flagged ? "1" : "0"}));
        if (c.report.empty()) fs::rename(t / "odd", t / ("expect/" + c.raw));
        fs::create_directories(t / "out");
        const std::vector<std::string> report =
            windows ? extractAll(t / "x.zip", t / "out", smallSettings())
                    : extractAll(t / "x.zip", t / "out");
        EXPECT_EQ(report, c.report);
        const std::vector<std::string> tree = listTree(t / "expect");
        EXPECT_EQ(listTree(t / "out"), tree);
        for (const std::string& name : tree) {
            if (name.back() == '/') continue;
            EXPECT_EQ(readFile(t / ("out/" + name)), readFile(t / ("expect/" + name))) << name;
        }
    }
}

// What the others make of them: all three cut a name at its NUL (extracting "bad" here); 7zz
// and zipfile keep a control character in the name on disk, Info-ZIP unzip drops it unless
// told -^. The name keeps it here too.
INSTANTIATE_TEST_SUITE_P(
    Table, OddName,
    ::testing::Values(OddNameCase{"nul",
                                  std::string("bad\0name.txt", 12),
                                  false,
                                  {"bad\\x00name.txt contains an incorrect path."}},
                      OddNameCase{"nul_flagged",
                                  std::string("bad\0name.txt", 12),
                                  true,
                                  {"bad\\x00name.txt contains an incorrect path."}},
                      OddNameCase{"nul_in_a_folder",
                                  std::string("sub/x\0y/z.txt", 13),
                                  false,
                                  {"sub/x\\x00y/z.txt contains an incorrect path."}},
                      OddNameCase{"nul_in_utf8",
                                  std::string("\xC3\xA9\0.txt", 7),
                                  true,
                                  {"\xC3\xA9\\x00.txt contains an incorrect path."}},
                      OddNameCase{"control_flagged", "ctl\x01x\x1By.txt", true, {}},
                      OddNameCase{"control_and_utf8_flagged", "\xC3\xA9\x1B[1m.txt", true, {}},
                      OddNameCase{"tab_flagged", "tab\there.txt", true, {}},
                      OddNameCase{"del_flagged", "del\x7F.txt", true, {}},
                      OddNameCase{"control_unflagged", "ctl\x01x\x1By.txt", false, {}}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
