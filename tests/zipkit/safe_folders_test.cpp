// The folder walk every part of extraction uses: it makes and enters folders one component at a
// time and stops, saying where, at anything that is not a folder, a link above all.
#include "zipkit/safe_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>

#include "zipkit_fixtures.h"

using namespace zipkit_test;

namespace {

using Stop = zipkit::FolderWalk::Stop;

struct WalkCase {
    const char* what;
    std::vector<std::string> parts;
    bool create;
    Stop stop;
    std::size_t at;         // where it stopped, or how far it went
    const char* madeOrNot;  // a path below the target that must exist after the walk...
    bool made;              // ...or must not
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.what; }

class SafeFolders : public ::testing::TestWithParam<WalkCase> {};

// target/ holds a/ (with up -> .. inside it), file, out -> a folder beside target/, and dangling
// -> a name that does not exist.
TEST_P(SafeFolders, WalksFoldersAndStopsAtLinksAndFiles) {
    const WalkCase& c = GetParam();
    TempDir t;
    fs::create_directories(t / "target/a");
    fs::create_directories(t / "outside");
    writeFile(t / "target/file", "x");
    fs::create_directory_symlink("..", t / "target/a/up");
    fs::create_directory_symlink(t / "outside", t / "target/out");
    fs::create_symlink(t / "outside/gone", t / "target/dangling");

    zipkit::Fd top = zipkit::openTargetFolder(t / "target");
    ASSERT_TRUE(top.valid());
    const zipkit::FolderWalk walk =
        zipkit::walkFolders(std::move(top), c.parts, c.parts.size(), c.create);
    EXPECT_EQ(walk.stop, c.stop);
    EXPECT_EQ(walk.at, c.at);
    EXPECT_EQ(walk.dir.valid(), true);
    EXPECT_EQ(fs::exists(fs::symlink_status(t / c.madeOrNot)), c.made) << c.madeOrNot;
    EXPECT_TRUE(fs::is_empty(t / "outside"));
    EXPECT_EQ(zipkit::openFolderBelow(t / "target", c.parts, c.parts.size()).valid(),
              c.stop == Stop::none);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SafeFolders,
    ::testing::Values(
        WalkCase{
            "makes_what_is_missing", {"a", "b", "c"}, true, Stop::none, 3, "target/a/b/c", true},
        WalkCase{
            "only_enters_without_create", {"a", "b"}, false, Stop::failed, 1, "target/a/b", false},
        WalkCase{"nothing_to_walk", {}, false, Stop::none, 0, "target", true},
        WalkCase{"link_out", {"out", "x"}, true, Stop::notAFolder, 0, "outside/x", false},
        WalkCase{"link_up", {"a", "up", "target"}, true, Stop::notAFolder, 1, "target/a/b", false},
        WalkCase{
            "dangling_link", {"dangling", "x"}, true, Stop::notAFolder, 0, "outside/gone", false},
        WalkCase{"file", {"file", "x"}, true, Stop::notAFolder, 0, "target/file/x", false}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
