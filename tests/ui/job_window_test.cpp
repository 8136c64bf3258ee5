// A few jobs through the real window: its runner runs the job, and the window shows the lines
// that the end-of-job event carries as its report. What the jobs themselves do, and the runner
// on its own, are tested without a window in tests/jobs; closing the window during a job in
// tests/faults.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QProgressBar>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "app/messages.h"
#include "platform/message_box.h"
#include "test_support.h"
#include "window_fixture.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::run;
using testsupport::shellQuote;
using testsupport::writeFile;

namespace {

class JobWindow : public testsupport::WindowJobFixture {
  protected:
    // The archive both the job's and the window's suites unzip (test_support.h).
    std::string makePhotos() { return testsupport::makePhotosArchive(m_root); }
    void expectButtonsBack() {
        EXPECT_FALSE(m_dlg->IsJobRunning());
        for (auto* b : m_dlg->fiveButtons()) EXPECT_TRUE(b->isEnabled());
    }
};

TEST_F(JobWindow, ArchiveOnTheCommandLineIsUnzippedBesideItAtStartUp) {
    const std::string archive = makePhotos();
    CTamberloDlg dlg;
    dlg.m_strCmdLinePath = archive;
    dlg.OnInitDialog();
    // The window comes up idle; the unzip starts when the posted message arrives.
    EXPECT_EQ(dlg.m_lblSelection.text(), QStringLiteral("No file or folder has been selected !"));
    ASSERT_TRUE(
        testsupport::waitFor([&] { return dlg.IsJobRunning() || dlg.m_progress.value() == 100; }));
    EXPECT_EQ(dlg.m_lblSelection.text(), QStringLiteral("photos.zip"));
    EXPECT_EQ(dlg.m_lblSelection.textColor(), QColor(0, 153, 0));
    ASSERT_TRUE(testsupport::waitFor([&] { return !dlg.IsJobRunning(); }));

    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    EXPECT_EQ(readFile(path("photos/a.txt")), "alpha\n");
    EXPECT_EQ(readFile(path("photos/sub/b.txt")), std::string(200000, 'b'));
    EXPECT_TRUE(fs::is_directory(path("photos/empty")));
    EXPECT_EQ(dlg.m_progress.value(), 100);
    EXPECT_EQ(dlg.m_progress.maximum(), 100);
    EXPECT_EQ(dlg.jobRunner().doneBytes(), dlg.jobRunner().totalBytes());
    EXPECT_EQ(dlg.jobRunner().totalBytes(), 200006);
    for (auto* b : dlg.fiveButtons()) EXPECT_TRUE(b->isEnabled());
}

TEST_F(JobWindow, ZipButtonZipsTheFolderAndFillsTheBar) {
    fs::create_directories(path("Photos/sub"));
    writeFile(path("Photos/a.jpg"), std::string(300000, 'j'));
    writeFile(path("Photos/sub/b.txt"), "bravo\n");
    m_dlg->show();
    zip(path("Photos"));
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    EXPECT_TRUE(barFull());
    expectButtonsBack();
    EXPECT_EQ(m_dlg->m_strSelectedFolder, m_root);
    EXPECT_EQ(m_dlg->jobRunner().totalBytes(), 300006);
    EXPECT_TRUE(m_dlg->m_arrErrors.empty());
    EXPECT_EQ(run("unzip -tqq " + shellQuote(path("Photos.zip"))), 0);
}

struct BoxCase {
    const char* what;
    bool zipJob;
    std::function<std::string(const std::string& root)> make;  // returns the selection
    std::function<std::string(const std::string& selection)> line;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.what; }

class JobWindowFailures : public JobWindow, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(JobWindowFailures, ShowTheLineInOneBoxAndLeaveTheBarUnfilled) {
    const BoxCase& c = GetParam();
    const std::string selection = c.make(m_root);
    if (c.zipJob)
        zip(selection);
    else
        unzip(selection);
    EXPECT_EQ(m_boxes, std::vector<std::string>{report({c.line(selection)})}) << c.what;
    EXPECT_EQ(m_dlg->m_arrErrors, std::vector<std::string>{c.line(selection)}) << c.what;
    EXPECT_FALSE(barFull()) << c.what;
    expectButtonsBack();
}

INSTANTIATE_TEST_SUITE_P(
    Table, JobWindowFailures,
    ::testing::Values(BoxCase{"unzip: not a zip", false,
                              [](const std::string& root) {
                                  writeFile(root + "/notes.zip", std::string(5000, 'x'));
                                  return root + "/notes.zip";
                              },
                              [](const std::string&) {
                                  return std::string("Damaged or not a zip file.");
                              }},
                      BoxCase{"unzip: no target folder", false,
                              [](const std::string& root) { return root + "/absent/x.zip"; },
                              [](const std::string& s) {
                                  return "Unable to create folder: " + s.substr(0, s.size() - 4);
                              }},
                      BoxCase{"zip: a pipe", true,
                              [](const std::string& root) {
                                  EXPECT_EQ(::mkfifo((root + "/pipe").c_str(), 0644), 0);
                                  return root + "/pipe";
                              },
                              [](const std::string& s) {
                                  return "Error trying to create Zip file.\r\n" + s +
                                         " contains an incorrect path.";
                              }}),
    testsupport::nameFromWhat);

// The report box shows the control characters of names spelled out; the names on disk are the
// archive's.
TEST_F(JobWindow, ControlCharactersOfNamesAreShownSpelledOut) {
    unzip(testsupport::makeControlNamesArchive(m_root));
    EXPECT_EQ(m_boxes, std::vector<std::string>{report(testsupport::controlNamesReport())});
    EXPECT_EQ(readFile(path("names/ok\x1b[2J.txt")), "fine");
}

TEST_F(JobWindow, TwoJobsInARowStartFromAnEmptyBarAndErrorList) {
    writeFile(path("bad.zip"), "not a zip at all");
    unzip(path("bad.zip"));
    ASSERT_EQ(m_boxes.size(), 1u);
    const std::string archive = makePhotos();
    unzip(archive);
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_dlg->m_arrErrors.empty());
    EXPECT_TRUE(barFull());
}

// What the UI thread sees of a window's jobs, in order: a button turned off or on, a move of the
// bar, the end-of-job event's arrival, a box.
class StepLog : public QObject {
  public:
    explicit StepLog(CTamberloDlg& dlg) {
        for (CXPStyleButtonST* button : dlg.fiveButtons()) button->installEventFilter(this);
        dlg.installEventFilter(this);
        connect(&dlg.m_progress, &QProgressBar::valueChanged, this,
                [this](int value) { m_steps.push_back("bar " + std::to_string(value)); });
        platform::setErrorBoxHandler([this](const std::string&) { m_steps.push_back("box"); });
    }
    // Takes the steps logged so far.
    std::vector<std::string> take() { return std::exchange(m_steps, {}); }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::EnabledChange) {
            const auto* button = static_cast<QWidget*>(watched);
            m_steps.push_back((button->isEnabled() ? "on " : "off ") +
                              button->objectName().toStdString());
        } else if (e->type() == UWM_JOB_FINISHED) {
            m_steps.push_back("finished");
        }
        return false;
    }

  private:
    std::vector<std::string> m_steps;
};

// The order every job keeps: the bar back to 0, the five buttons off in their order, the bar
// only forward, the end, the five buttons on in the same order, then one box or the full bar.
void expectJobSteps(const std::vector<std::string>& steps, bool box) {
    const std::vector<std::string> buttons = {"control1004", "control1010", "control1005",
                                              "control1006", "control1011"};
    std::vector<std::string> expected = {"bar 0"};
    for (const std::string& b : buttons) expected.push_back("off " + b);
    std::size_t i = 0;
    for (; i < expected.size(); ++i) {
        ASSERT_LT(i, steps.size());
        ASSERT_EQ(steps[i], expected[i]) << "step " << i;
    }
    int bar = 0;
    for (; i < steps.size() && steps[i].rfind("bar ", 0) == 0; ++i) {
        const int value = std::stoi(steps[i].substr(4));
        EXPECT_GT(value, bar) << "step " << i;
        EXPECT_LE(value, 100) << "step " << i;
        bar = value;
    }
    expected = {"finished"};
    for (const std::string& b : buttons) expected.push_back("on " + b);
    for (const std::string& step : expected) {
        ASSERT_LT(i, steps.size());
        ASSERT_EQ(steps[i++], step) << "step " << i - 1;
    }
    if (box) {
        EXPECT_EQ(
            std::vector<std::string>(steps.begin() + static_cast<std::ptrdiff_t>(i), steps.end()),
            std::vector<std::string>{"box"});
        return;
    }
    ASSERT_LT(i, steps.size());
    EXPECT_EQ(steps.back(), "bar 100");
    for (; i < steps.size(); ++i) EXPECT_EQ(steps[i].rfind("bar ", 0), 0u) << steps[i];
}

TEST_F(JobWindow, EveryJobTakesItsStepsInOrder) {
    const std::string archive = makePhotos();
    writeFile(path("notes.zip"), "not an archive");
    StepLog log(*m_dlg);
    m_dlg->m_progress.setValue(37);  // as a job before left it
    log.take();

    unzip(archive);
    expectJobSteps(log.take(), false);
    zip(path("src"));
    expectJobSteps(log.take(), false);
    unzip(path("notes.zip"));
    expectJobSteps(log.take(), true);
}

TEST_F(JobWindow, ClosingTheWindowStopsTheJobAndShowsNoBox) {
    // Far too much to zip in the moment between the click and the close.
    fs::create_directories(path("Big"));
    ASSERT_EQ(run("head -c 20000000 /dev/urandom > " + shellQuote(path("Big/noise.bin"))), 0);
    writeFile(path("Big.zip"), "older");
    m_dlg->show();
    m_dlg->ShowSelection(path("Big"), kZipColor);
    m_dlg->OnBnClickedZip();
    m_dlg->close();
    // Closing waits for the worker: the job is over once the window is, stopped in its middle.
    EXPECT_FALSE(m_dlg->IsJobRunning());
    ASSERT_EQ(m_dlg->handedReport().size(), 1u);
    const std::string line = m_dlg->handedReport()[0];
    EXPECT_TRUE(line == "Error trying to create Zip file.\r\nAction aborted." ||
                line == "Error trying to create Zip file.\r\nAction aborted safely.")
        << line;
    // The end of the job was posted before the close; the window gone, it is dropped unread.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    EXPECT_TRUE(m_dlg->m_arrErrors.empty()) << m_dlg->m_arrErrors.front();
    for (auto* b : m_dlg->fiveButtons()) EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(readFile(path("Big.zip")), "older");
}

}  // namespace
