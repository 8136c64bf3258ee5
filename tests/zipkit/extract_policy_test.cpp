// The rules extraction follows before it touches the disk: where a stored name lands, which
// entries are skipped and why, which mode bits survive, where a link may point.
#include "zipkit/extract/extract_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "zipkit/shown_name.h"

namespace {

using Parts = std::vector<std::string>;

constexpr unsigned kDos = 0;
constexpr unsigned kUnix = 3;
constexpr unsigned kNtfs = 10;
constexpr std::uint32_t kFolder = 0x10;
constexpr std::uint32_t kReadOnly = 0x01;
constexpr std::uint32_t kLink = 0120777;

struct PolicyCase {
    const char* what;
    // The entry, as GetFileInfo reports it.
    std::string name;
    unsigned madeBy = kUnix;
    std::uint32_t attr = 0;
    std::uint32_t unixMode = 0;
    std::uint16_t method = 8;
    // How ExtractFile is asked for it.
    const char* newName = nullptr;
    bool fullPath = true;
    // What the policy says: where it lands, or why it is skipped, or neither (nothing to make).
    Parts lands = {};
    std::string skip = {};
    mode_t mode = 0644;
    // For a link entry: its target, and whether the link is made.
    std::optional<std::string> linkTarget = std::nullopt;
    bool linkMade = false;
};

void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.what; }

class ExtractPolicy : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(ExtractPolicy, PlansModesAndLinks) {
    const PolicyCase& c = GetParam();
    CZipFileHeader info;
    info.m_strName = c.name;
    info.m_uMadeBy = static_cast<std::uint8_t>(c.madeBy);
    info.m_uAttr = c.attr;
    info.m_uUnixMode = c.unixMode;
    info.m_uMethod = c.method;

    const zipkit::ExtractPlan plan = zipkit::planExtract(info, c.fullPath, c.newName);
    using Action = zipkit::ExtractPlan::Action;
    if (!c.skip.empty()) {
        EXPECT_EQ(plan.action, Action::skip);
        EXPECT_EQ(plan.skipReason, c.skip);
    } else if (!c.lands.empty()) {
        EXPECT_EQ(plan.action, Action::extract);
        EXPECT_EQ(plan.parts, c.lands);
    } else {
        EXPECT_EQ(plan.action, Action::nothing);
    }

    EXPECT_EQ(zipkit::keptMode(info), c.mode);

    if (c.linkTarget) {
        ASSERT_TRUE(info.IsSymlink());
        const bool made = zipkit::linkTargetFits(c.linkTarget->size()) &&
                          zipkit::linkMayPoint(*c.linkTarget, plan.parts);
        EXPECT_EQ(made, c.linkMade) << *c.linkTarget;
    }
}

const std::string kOutside = zipkit::kSkipOutside;
const std::string kEmpty = zipkit::kSkipEmptyName;

INSTANTIATE_TEST_SUITE_P(
    Table, ExtractPolicy,
    ::testing::Values(
        // Names and where they land.
        PolicyCase{.what = "plain", .name = "a/b.txt", .lands = {"a", "b.txt"}},
        PolicyCase{.what = "dotdot_alone", .name = "..", .skip = kOutside},
        PolicyCase{.what = "dotdot_inside", .name = "a/../b", .skip = kOutside},
        PolicyCase{.what = "dotdot_leading", .name = "../evil.txt", .skip = kOutside},
        PolicyCase{.what = "dotdot_folder",
                   .name = "a/../",
                   .attr = kFolder,
                   .skip = kOutside,
                   .mode = 0755},
        PolicyCase{.what = "absolute", .name = "/etc/passwd", .lands = {"etc", "passwd"}},
        PolicyCase{.what = "double_slash", .name = "a//b", .lands = {"a", "b"}},
        PolicyCase{.what = "dot_parts", .name = "./a/./b.txt", .lands = {"a", "b.txt"}},
        PolicyCase{.what = "dots_in_a_name", .name = "a/...b", .lands = {"a", "...b"}},
        PolicyCase{.what = "empty_name", .name = "", .skip = kEmpty},
        PolicyCase{.what = "only_dots", .name = "./.", .skip = kEmpty},
        PolicyCase{.what = "root_folder", .name = "/", .attr = kFolder, .mode = 0755},
        PolicyCase{
            .what = "folder", .name = "a/b/", .attr = kFolder, .lands = {"a", "b"}, .mode = 0755},
        // A backslash separates only in names from systems that use it.
        PolicyCase{.what = "backslash_unix", .name = "a\\b.txt", .lands = {"a\\b.txt"}},
        PolicyCase{
            .what = "backslash_dos", .name = "a\\b.txt", .madeBy = kDos, .lands = {"a", "b.txt"}},
        PolicyCase{.what = "backslash_dotdot_ntfs",
                   .name = "..\\evil.txt",
                   .madeBy = kNtfs,
                   .skip = kOutside},
        PolicyCase{
            .what = "backslash_dotdot_unix", .name = "..\\evil.txt", .lands = {"..\\evil.txt"}},
        // Without full paths only the last component stays; the path is judged first.
        PolicyCase{
            .what = "last_component", .name = "a/b/c.txt", .fullPath = false, .lands = {"c.txt"}},
        PolicyCase{.what = "last_component_folder",
                   .name = "a/b/",
                   .attr = kFolder,
                   .fullPath = false,
                   .lands = {"b"},
                   .mode = 0755},
        PolicyCase{.what = "last_component_outside",
                   .name = "a/../c.txt",
                   .fullPath = false,
                   .skip = kOutside},
        // A new name is the caller's: either slash separates, whatever the entry's system.
        PolicyCase{.what = "new_name",
                   .name = "x/y.txt",
                   .newName = "other\\z.txt",
                   .lands = {"other", "z.txt"}},
        PolicyCase{.what = "new_name_outside",
                   .name = "x/y.txt",
                   .newName = "..\\z.txt",
                   .skip = kOutside},
        PolicyCase{.what = "new_name_empty", .name = "x/y.txt", .newName = "/", .skip = kEmpty},
        // Methods: only files have data to decode; the path's reasons come first.
        PolicyCase{.what = "unsupported_method",
                   .name = "x.bin",
                   .method = 10,
                   .skip = "unsupported compression method 10."},
        PolicyCase{.what = "unsupported_method_folder",
                   .name = "d/",
                   .attr = kFolder,
                   .method = 10,
                   .lands = {"d"},
                   .mode = 0755},
        PolicyCase{
            .what = "outside_before_method", .name = "../x.bin", .method = 10, .skip = kOutside},
        PolicyCase{.what = "empty_before_method", .name = "", .method = 10, .skip = kEmpty},
        // Modes: only permission bits survive; without a Unix mode, DOS read-only drops writing.
        PolicyCase{
            .what = "setuid", .name = "s", .unixMode = 0104755, .lands = {"s"}, .mode = 0755},
        PolicyCase{
            .what = "setgid", .name = "g", .unixMode = 0102750, .lands = {"g"}, .mode = 0750},
        PolicyCase{.what = "sticky_folder",
                   .name = "t/",
                   .attr = kFolder,
                   .unixMode = 041777,
                   .lands = {"t"},
                   .mode = 0777},
        PolicyCase{.what = "dos_read_only",
                   .name = "r.txt",
                   .madeBy = kDos,
                   .attr = kReadOnly,
                   .lands = {"r.txt"},
                   .mode = 0444},
        PolicyCase{.what = "dos_read_only_folder",
                   .name = "r/",
                   .madeBy = kDos,
                   .attr = kFolder | kReadOnly,
                   .lands = {"r"},
                   .mode = 0555},
        PolicyCase{.what = "unix_mode_over_read_only",
                   .name = "w.txt",
                   .attr = kReadOnly,
                   .unixMode = 0100640,
                   .lands = {"w.txt"},
                   .mode = 0640},
        // Links: made only when their target stays inside the target folder.
        PolicyCase{.what = "link_sibling",
                   .name = "l",
                   .unixMode = kLink,
                   .lands = {"l"},
                   .mode = 0777,
                   .linkTarget = "x.txt",
                   .linkMade = true},
        PolicyCase{.what = "link_up_from_folder",
                   .name = "a/l",
                   .unixMode = kLink,
                   .lands = {"a", "l"},
                   .mode = 0777,
                   .linkTarget = "../x.txt",
                   .linkMade = true},
        PolicyCase{.what = "link_up_and_out",
                   .name = "l",
                   .unixMode = kLink,
                   .lands = {"l"},
                   .mode = 0777,
                   .linkTarget = "../x.txt"},
        PolicyCase{.what = "link_absolute",
                   .name = "a/l",
                   .unixMode = kLink,
                   .lands = {"a", "l"},
                   .mode = 0777,
                   .linkTarget = "/etc/passwd"},
        PolicyCase{.what = "link_down_then_up",
                   .name = "a/b/l",
                   .unixMode = kLink,
                   .lands = {"a", "b", "l"},
                   .mode = 0777,
                   .linkTarget = "c/../../x"},
        PolicyCase{.what = "link_empty",
                   .name = "l",
                   .unixMode = kLink,
                   .lands = {"l"},
                   .mode = 0777,
                   .linkTarget = ""},
        PolicyCase{.what = "link_dos_name_depth",
                   .name = "a\\l",
                   .madeBy = kDos,
                   .unixMode = kLink,
                   .lands = {"a", "l"},
                   .mode = 0777,
                   .linkTarget = "../x.txt",
                   .linkMade = true},
        PolicyCase{.what = "link_longest",
                   .name = "l",
                   .unixMode = kLink,
                   .lands = {"l"},
                   .mode = 0777,
                   .linkTarget = std::string(4096, 'a'),
                   .linkMade = true},
        PolicyCase{.what = "link_too_long",
                   .name = "l",
                   .unixMode = kLink,
                   .lands = {"l"},
                   .mode = 0777,
                   .linkTarget = std::string(4097, 'a')}),
    [](const auto& p) { return std::string(p.param.what); });

// The report's lines are the program's own texts.
TEST(ExtractPolicyLines, SkipLinesReadAsReported) {
    EXPECT_EQ(zipkit::skipLine("a/b.txt", zipkit::kSkipLinkOutside),
              "Skipped \"a/b.txt\": its link target leads outside the target folder.");
    EXPECT_EQ(zipkit::skipNotAFolder({"dirlink", "sub", "pwn.txt"}, 2),
              "\"dirlink/sub\" is a link or a file, not a folder.");
}

// A name's control characters would act on the terminal or box that shows the line: they are
// spelled out, C0, DEL and the C1 controls of UTF-8; other text, broken UTF-8 included, stays.
TEST(ExtractPolicyLines, ControlCharactersOfNamesAreSpelledOut) {
    const std::pair<std::string, std::string> cases[] = {
        {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\nnew\r", "tab\\x09here\\x0anew\\x0d"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x80 \xc2\x9b \xc2\x9f", "c1 \\xc2\\x80 \\xc2\\x9b \\xc2\\x9f"},
        {"not c1 \xc2\xa0 \xc3\xa9 \xe2\x82\xac \x9b \xc2",
         "not c1 \xc2\xa0 \xc3\xa9 \xe2\x82\xac \x9b \xc2"},
        {"back\\slash \\x41", "back\\slash \\x41"},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(zipkit::shownName(name), shown) << shown;
    EXPECT_EQ(zipkit::skipLine("\x1b[2J.txt", zipkit::kSkipOutside),
              "Skipped \"\\x1b[2J.txt\": its path leads outside the target folder.");
    EXPECT_EQ(zipkit::skipNotAFolder({"a\x07", "b"}, 1),
              "\"a\\x07\" is a link or a file, not a folder.");
}

TEST(ExtractPolicyLines, JoinedPathsHaveOneSlashBetweenParts) {
    EXPECT_EQ(zipkit::joinPath("/tmp/out/", {"a", "b"}, 2), "/tmp/out/a/b");
    EXPECT_EQ(zipkit::joinPath("/", {"a", "b"}, 1), "/a");
    EXPECT_EQ(zipkit::joinPath("/tmp/out", {"a"}, 0), "/tmp/out");
}

}  // namespace
