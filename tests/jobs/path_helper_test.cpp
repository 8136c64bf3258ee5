#include "jobs/path_helper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QString>
#include <QTemporaryDir>
#include <ostream>

#include "test_support.h"

namespace {

struct Case {
    const char* op;
    std::string path;
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.op << "(" << c.path << ")"; }

std::string applyOperation(const std::string& op, const std::string& path) {
    const CPathHelper h;
    if (op == "GetExtension") return h.GetExtension(path);
    if (op == "GetFileName") return h.GetFileName(path);
    if (op == "RemoveExtension") return h.RemoveExtension(path);
    if (op == "GetTargetFolder") return h.GetTargetFolder(path);
    if (op == "IsRarVolumeName") return h.IsRarVolumeName(path) ? "true" : "false";
    ADD_FAILURE() << "unknown operation " << op;
    return {};
}

class PathOperations : public ::testing::TestWithParam<Case> {};

TEST_P(PathOperations, GiveTheExpectedResult) {
    const Case& c = GetParam();
    EXPECT_EQ(applyOperation(c.op, c.path), c.expected) << c.op << "(" << c.path << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathOperations,
    ::testing::Values(
        Case{"GetExtension", "/Docs/Report.TXT", "txt"}, Case{"GetExtension", "/Docs/README", ""},
        Case{"GetExtension", "/Docs/archive.tar.gz", "gz"},
        // Only ASCII letters are lowered (see OnlyAsciiCaseCanMakeARarExtension).
        Case{"GetExtension", "/Docs/Grüße.ÄRJ", "Ärj"},
        Case{"GetFileName", "/Docs/report.txt", "report.txt"},
        Case{"GetFileName", "report.txt", "report.txt"}, Case{"GetFileName", "/Docs/", ""},
        Case{"GetFileName", "/", ""}, Case{"RemoveExtension", "/Docs/report.txt", "/Docs/report"},
        Case{"RemoveExtension", "/Docs/archive.tar.gz", "/Docs/archive.tar"},
        Case{"RemoveExtension", "/Docs/report .txt", "/Docs/report"},
        Case{"RemoveExtension", "/Docs/README", ""},
        Case{"RemoveExtension", "/my.docs/README", "/my"},
        Case{"IsRarVolumeName", "/x/Set.Part1.rar", "true"},
        Case{"IsRarVolumeName", "/x/set.part0012.rar", "true"},
        Case{"IsRarVolumeName", "/x/set.part12.rar", "true"},
        Case{"IsRarVolumeName", "/x/set.part123.rar", "true"},
        Case{"IsRarVolumeName", "/x/set.part12345.rar", "false"},
        Case{"IsRarVolumeName", "/x/set.part1.zip", "false"},
        Case{"IsRarVolumeName", "/x/set.part.rar", "false"},
        Case{"IsRarVolumeName", "/x/set.rar", "false"},
        Case{"IsRarVolumeName", "a.part1.rar", "true"},
        Case{"GetTargetFolder", "/x/photos.zip", "/x/photos"},
        Case{"GetTargetFolder", "/x/Photos.ZIP", "/x/Photos"},
        Case{"GetTargetFolder", "/x/set.part1.rar", "/x/set"},
        Case{"GetTargetFolder", "/x/set.rar", "/x/set"},
        Case{"GetTargetFolder", "/x/Set.PART1.RAR", "/x/Set"},
        Case{"GetTargetFolder", "/x/Ärger.part1.rar", "/x/Ärger"},
        // Full-width letters are not the extension "rar", in any case.
        Case{"GetTargetFolder", "/x/set.part1.ＲＡＲ", "/x/set.part1"},
        Case{"GetTargetFolder", "/x/archive", ""},
        Case{"GetTargetFolder", "/x/backup.tar.zip", "/x/backup.tar"},
        // A "." in a folder's name never names the target: that folder has nothing to do with
        // the archive, and its files would be replaced.
        Case{"GetTargetFolder", "/data/my.docs/archive", ""},
        Case{"GetTargetFolder", "relative.zip", "relative"},
        // A name that is all extension leaves no name for a folder; what would remain is the
        // archive's own folder or the one above it.
        Case{"GetTargetFolder", "/x/.zip", ""}, Case{"GetTargetFolder", "/x/ .zip", ""},
        Case{"GetTargetFolder", "/x/\t.zip", ""}, Case{"GetTargetFolder", "/x/..zip", ""},
        Case{"GetTargetFolder", "/x/...zip", ""}, Case{"GetTargetFolder", "/x/.part1.rar", ""},
        Case{"GetTargetFolder", "/my.docs/.zip", ""}, Case{"GetTargetFolder", ".zip", ""},
        Case{"GetTargetFolder", "/x/a .zip", "/x/a"},
        Case{"GetTargetFolder", "/x/.hidden.zip", "/x/.hidden"}));

// GetExtension lowers ASCII letters only, and its one use compares it with "rar". That loses
// nothing only if no other character lowers to an ASCII letter of it: checked against the
// toolkit's full case mapping for every code point.
TEST(PathHelper, OnlyAsciiCaseCanMakeARarExtension) {
    for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const QString lower = QString::fromUcs4(&cp, 1).toLower();
        for (const QChar ch : lower)
            EXPECT_FALSE(ch == u'r' || ch == u'a') << "U+" << std::hex << static_cast<unsigned>(cp);
    }
}

TEST(PathHelperOnDisk, IsDirectoryAndEnsureFolder) {
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    const std::string file = root + "/file.txt";
    testsupport::writeFile(file, "x");
    const CPathHelper h;

    EXPECT_TRUE(h.IsDirectory(root));
    EXPECT_TRUE(h.IsDirectory(root + "/"));
    EXPECT_FALSE(h.IsDirectory(file));
    EXPECT_FALSE(h.IsDirectory(root + "/missing"));
    EXPECT_FALSE(h.IsDirectory(""));

    EXPECT_TRUE(h.EnsureFolder(root));  // exists already
    EXPECT_TRUE(h.EnsureFolder(file));  // something exists there
    EXPECT_TRUE(h.EnsureFolder(root + "/new"));
    EXPECT_TRUE(h.IsDirectory(root + "/new"));
    // Only the last component is ever made.
    EXPECT_FALSE(h.EnsureFolder(root + "/absent/deeper"));
    EXPECT_FALSE(h.IsDirectory(root + "/absent"));
    EXPECT_FALSE(h.EnsureFolder(""));
}

}  // namespace
