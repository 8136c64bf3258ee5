#include "jobs/job_context.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <ostream>

#include "job_fixture.h"
#include "jobs/zip_job.h"
#include "test_support.h"

namespace {

class RecordingContext : public jobs::JobContext {
  public:
    std::vector<int> posted;
    int finished = 0;
    void start() { ResetProgressMark(); }
    void PostJobFinished() override { ++finished; }

  protected:
    void PostProgress(int percent) override { posted.push_back(percent); }
};

TEST(UpdateProgress, NeverDividesByZeroAndOnlyMovesForward) {
    RecordingContext ctx;
    ctx.start();
    ctx.m_nDoneBytes = 500;
    ctx.UpdateProgress();  // total 0: nothing at all
    EXPECT_TRUE(ctx.posted.empty());

    ctx.m_nTotalBytes = 200;
    ctx.m_nDoneBytes = 1;  // 0.5 % truncates to 0: nothing
    ctx.UpdateProgress();
    ctx.m_nDoneBytes = 199;  // 99.5 % truncates to 99
    ctx.UpdateProgress();
    ctx.UpdateProgress();    // the same percentage is not posted twice
    ctx.m_nDoneBytes = 100;  // backwards: ignored
    ctx.UpdateProgress();
    ctx.m_nDoneBytes = 1000;  // beyond the total: the top of the bar
    ctx.UpdateProgress();
    EXPECT_EQ(ctx.posted, (std::vector<int>{99, 100}));

    ctx.start();  // a new job starts from the bottom again
    ctx.m_nDoneBytes = 2;
    ctx.UpdateProgress();
    EXPECT_EQ(ctx.posted.back(), 1);
}

struct FolderCase {
    const char* selection;
    const char* folder;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.selection; }

class SelectedFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(SelectedFolder, IsTheFolderThatHoldsTheSelection) {
    RecordingContext ctx;
    ctx.m_strSelectedPath = GetParam().selection;
    ctx.UpdateSelectedFolder();
    EXPECT_EQ(ctx.m_strSelectedFolder, GetParam().folder) << GetParam().selection;
}

INSTANTIATE_TEST_SUITE_P(Table, SelectedFolder,
                         ::testing::Values(FolderCase{"/Data/Photos", "/Data"},
                                           FolderCase{"/Data/Photos/", "/Data"},
                                           FolderCase{"/report.txt", "/"},
                                           FolderCase{"report.txt", ""}, FolderCase{"", ""}));

TEST(AddToTotalBytes, SumsTheTreeWithoutFollowingLinks) {
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    ::mkdir((root + "/d").c_str(), 0755);
    ::mkdir((root + "/d/sub").c_str(), 0755);
    testsupport::writeFile(root + "/d/a.txt", std::string(100, 'a'));
    testsupport::writeFile(root + "/d/README", std::string(20, 'r'));
    testsupport::writeFile(root + "/d/sub/b.bin", std::string(3, 'b'));
    // A link back to the top would make a walk that follows links endless.
    ASSERT_EQ(::symlink("..", (root + "/d/sub/loop").c_str()), 0);

    const auto count = [](const std::string& path, bool cancelled = false) {
        testsupport::TestSink sink;
        if (cancelled) sink.cancel();
        jobs::AddToTotalBytes(path, sink);
        return sink.total();
    };
    EXPECT_EQ(count(root + "/d"), 123);
    EXPECT_EQ(count(root + "/d/a.txt"), 100);
    EXPECT_EQ(count(root + "/missing"), 0);
    EXPECT_EQ(count(root + "/d", true), 0);  // a closing window stops the walk
}

}  // namespace
