#include "ui/pickers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/messages.h"
#include "platform/message_box.h"
#include "platform/registered_message.h"
#include "test_support.h"
#include "ui/tamberlo_dlg.h"
#include "ui_fixtures.h"

namespace {

using testsupport::waitFor;
using ui_test::HeldJobDlg;
using ui_test::lineColor;

const QString kNothingText = QStringLiteral("No file or folder has been selected !");

enum class Family { Modern, Older };
enum class Button { SelectZip, SelectFile, SelectFolder };

std::string nameOf(Family family) { return family == Family::Modern ? "modern" : "older"; }
std::string testNameOf(const ::testing::TestParamInfo<Family>& param) {
    return nameOf(param.param);
}

// What a picker looked like while it was open.
struct Seen {
    bool opened = false;
    QString objectName;
    QString title;
    QStringList filters;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptSave;
    bool dirsOnly = false;
    bool widgetDialog = false;
    bool childOfWindow = false;
    bool modal = false;
    QString directory;
    QStringList preselected;
};

using Answer = std::function<void(QFileDialog&)>;

// Puts the path into the name box and confirms, as a user who types it does.
Answer choose(const std::string& path) {
    return [path](QFileDialog& picker) {
        picker.selectFile(QString::fromStdString(path));
        static_cast<QDialog&>(picker).accept();  // QFileDialog's own accept() is protected
    };
}

void cancel(QFileDialog& picker) { picker.reject(); }

class Pickers : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        // A box would block the test; the jobs started here are expected to raise none.
        platform::setErrorBoxHandler([this](const std::string& text) { m_boxes.push_back(text); });
        m_dlg.OnInitDialog();
        m_dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_dlg));
    }

    void TearDown() override {
        platform::setErrorBoxHandler({});
        EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    }

    void useFamily(Family family) { m_dlg.m_bWin7OrLater = family == Family::Modern; }

    std::string path(const std::string& relative) const {
        return m_tmp.path().toStdString() + "/" + relative;
    }
    std::string makeFile(const std::string& relative) {
        testsupport::writeFile(path(relative), "some bytes");
        return path(relative);
    }
    std::string makeFolder(const std::string& relative) {
        EXPECT_TRUE(QDir().mkpath(QString::fromStdString(path(relative))));
        return path(relative);
    }

    // Clicks the button and answers the picker it opens.
    Seen pick(Button button, const Answer& answer) {
        CXPStyleButtonST* const buttons[] = {&m_dlg.m_btnSelectZip, &m_dlg.m_btnSelectFile,
                                             &m_dlg.m_btnSelectFolder};
        return answerPicker([&] { buttons[static_cast<int>(button)]->click(); }, answer);
    }
    // Calls the button's handler directly, as a call from the program rather than a click does
    // (a disabled button cannot be clicked).
    Seen callHandler(Button button, const Answer& answer) {
        return answerPicker(
            [&] {
                switch (button) {
                    case Button::SelectZip:
                        m_dlg.OnBnClickedSelectZip();
                        break;
                    case Button::SelectFile:
                        m_dlg.OnBnClickedSelectFile();
                        break;
                    case Button::SelectFolder:
                        m_dlg.OnBnClickedSelectFolder();
                        break;
                }
            },
            answer);
    }

    // Runs press, answers the picker it opens and returns how that picker looked; opened is
    // false when none opened.
    Seen answerPicker(const std::function<void()>& press, const Answer& answer) {
        Seen seen;
        bool looked = false;
        QTimer::singleShot(0, &m_dlg, [&] {
            looked = true;
            auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!picker) return;
            seen.opened = true;
            seen.objectName = picker->objectName();
            seen.title = picker->windowTitle();
            seen.filters = picker->nameFilters();
            seen.fileMode = picker->fileMode();
            seen.acceptMode = picker->acceptMode();
            seen.dirsOnly = picker->testOption(QFileDialog::ShowDirsOnly);
            seen.widgetDialog = picker->testOption(QFileDialog::DontUseNativeDialog);
            seen.childOfWindow = picker->parent() == &m_dlg &&
                                 m_dlg.findChild<QFileDialog*>(picker->objectName()) == picker;
            seen.modal = picker->isModal();
            seen.directory = picker->directory().absolutePath();
            seen.preselected = picker->selectedFiles();
            answer(*picker);
        });
        press();
        // When no picker opened, the look comes after press has returned.
        EXPECT_TRUE(waitFor([&] { return looked; }));
        EXPECT_EQ(m_dlg.findChild<QFileDialog*>(), nullptr) << "a picker outlived its answer";
        return seen;
    }

    void expectLine(const std::string& selected, const QString& text, const QColor& color) {
        EXPECT_EQ(m_dlg.m_strSelectedPath, selected);
        EXPECT_EQ(m_dlg.m_lblSelection.text(), text);
        EXPECT_EQ(lineColor(m_dlg), color);
    }

    QTemporaryDir m_tmp;
    std::vector<std::string> m_boxes;
    HeldJobDlg m_dlg;
};

TEST_F(Pickers, EachPickerIsItsFamilysDialogWithItsTitleAndFileTypes) {
    const QString kFolderTitle = QStringLiteral("Select a folder to compress into a zip file");
    struct Case {
        Family family;
        Button button;
        const char* objectName;
        QString title;
        std::optional<QStringList> filters;  // folder pickers list no file types of their own
        QFileDialog::FileMode fileMode;
    };
    const Case cases[] = {
        {Family::Modern, Button::SelectZip, ui::kZipPickerName,
         QStringLiteral("Select a Zip file to unpack"), QStringList{"Zip files (*.zip)"},
         QFileDialog::ExistingFile},
        {Family::Modern, Button::SelectFile, ui::kFilePickerName,
         QStringLiteral("Select a file to compress into a zip file"), QStringList{"All files (*)"},
         QFileDialog::ExistingFile},
        {Family::Modern, Button::SelectFolder, ui::kFolderPickerName, kFolderTitle, std::nullopt,
         QFileDialog::Directory},
        // The older file pickers keep Qt's own title, and take any name (see below).
        {Family::Older, Button::SelectZip, ui::kZipPickerName, QStringLiteral("Open"),
         QStringList{"Zip files (*.zip)"}, QFileDialog::AnyFile},
        {Family::Older, Button::SelectFile, ui::kFilePickerName, QStringLiteral("Open"),
         QStringList{"All files (*)"}, QFileDialog::AnyFile},
        {Family::Older, Button::SelectFolder, ui::kFolderPickerName, kFolderTitle, std::nullopt,
         QFileDialog::Directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(c.family) + " " + c.objectName);
        useFamily(c.family);
        const Seen seen = pick(c.button, cancel);
        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.objectName, QLatin1String(c.objectName));
        EXPECT_TRUE(seen.childOfWindow);
        EXPECT_TRUE(seen.modal);
        EXPECT_EQ(seen.widgetDialog, c.family == Family::Older);
        EXPECT_EQ(seen.title, c.title);
        if (c.filters) {
            EXPECT_EQ(seen.filters, *c.filters);
        }
        EXPECT_EQ(seen.fileMode, c.fileMode);
        EXPECT_EQ(seen.dirsOnly, c.fileMode == QFileDialog::Directory);
        EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptOpen);
        // A cancel on a fresh start leaves the red line.
        expectLine("", kNothingText, kNothingColor);
    }
}

class PickersOfFamily : public Pickers, public ::testing::WithParamInterface<Family> {};

TEST_P(PickersOfFamily, APickReplacesTheSelectionAndACancelKeepsIt) {
    useFamily(GetParam());
    const std::string photos = makeFile("photos.zip");
    const std::string other = makeFile("other.zip");
    const std::string folder = makeFolder("holiday pictures");
    struct Step {
        Button button;
        Answer answer;
        std::string selected;
        QString text;
        QColor color;
    };
    const Step steps[] = {
        {Button::SelectZip, choose(photos), photos, "photos.zip", kUnzipColor},
        {Button::SelectFile, cancel, photos, "photos.zip", kUnzipColor},
        // An archive is as good a file to zip as any other.
        {Button::SelectFile, choose(photos), photos, "photos.zip", kZipColor},
        {Button::SelectFolder, choose(folder), folder, "holiday pictures", kZipColor},
        {Button::SelectZip, cancel, folder, "holiday pictures", kZipColor},
        {Button::SelectZip, choose(other), other, "other.zip", kUnzipColor},
        {Button::SelectFolder, cancel, other, "other.zip", kUnzipColor},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        ASSERT_TRUE(pick(step.button, step.answer).opened);
        expectLine(step.selected, step.text, step.color);
    }
}

TEST_P(PickersOfFamily, TheRootFolderShowsAnEmptyBlueLine) {
    useFamily(GetParam());
    ASSERT_TRUE(pick(Button::SelectZip, choose(makeFile("a.zip"))).opened);
    ASSERT_TRUE(pick(Button::SelectFolder, choose("/")).opened);
    expectLine("/", QString(), kZipColor);
}

INSTANTIATE_TEST_SUITE_P(, PickersOfFamily, ::testing::Values(Family::Modern, Family::Older),
                         testNameOf);

TEST_F(Pickers, OnlyTheOlderFilePickersTakeANameThatDoesNotExist) {
    const std::string missing = path("not there.zip");
    struct Case {
        Family family;
        Button button;
        bool taken;  // otherwise the picker warns and stays open
    };
    const Case cases[] = {{Family::Modern, Button::SelectZip, false},
                          {Family::Modern, Button::SelectFile, false},
                          {Family::Older, Button::SelectZip, true},
                          {Family::Older, Button::SelectFile, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(c.family) + (c.button == Button::SelectZip ? " zip" : " file"));
        useFamily(c.family);
        // Red with a selection: a state that no picker leaves behind.
        m_dlg.ShowSelection(path("before"), kNothingColor);
        bool warned = false;
        bool stayedOpen = false;
        pick(c.button, [&](QFileDialog& picker) {
            QTimer::singleShot(0, &picker, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    warned = true;
                    box->reject();
                }
            });
            choose(missing)(picker);
            stayedOpen = picker.isVisible();
            if (stayedOpen) picker.reject();
        });
        EXPECT_EQ(warned, !c.taken);
        EXPECT_EQ(stayedOpen, !c.taken);
        if (c.taken)
            expectLine(missing, "not there.zip",
                       c.button == Button::SelectZip ? kUnzipColor : kZipColor);
        else
            expectLine(path("before"), "before", kNothingColor);
    }
}

TEST_F(Pickers, TheOlderFolderPickerOpensOnTheFolderChosenLastAndACancelForgetsIt) {
    useFamily(Family::Older);
    const std::string first = makeFolder("first");
    const std::string second = makeFolder("second");
    const QString home = QDir(QDir::homePath()).absolutePath();

    Seen seen = pick(Button::SelectFolder, choose(first));
    EXPECT_EQ(seen.directory, home);
    EXPECT_EQ(m_dlg.m_strLastFolder, first);

    seen = pick(Button::SelectFolder, cancel);
    EXPECT_EQ(seen.directory, m_tmp.path());
    EXPECT_EQ(seen.preselected, QStringList{QString::fromStdString(first)});
    EXPECT_EQ(m_dlg.m_strLastFolder, "");
    expectLine(first, "first", kZipColor);

    seen = pick(Button::SelectFolder, choose(second));
    EXPECT_EQ(seen.directory, home);
    EXPECT_EQ(m_dlg.m_strLastFolder, second);
    expectLine(second, "second", kZipColor);

    // The modern folder picker neither reads nor changes the memory.
    useFamily(Family::Modern);
    ASSERT_TRUE(pick(Button::SelectFolder, choose(first)).opened);
    EXPECT_EQ(m_dlg.m_strLastFolder, second);

    // A remembered folder that has gone since is not offered again.
    useFamily(Family::Older);
    ASSERT_TRUE(QDir(QString::fromStdString(second)).removeRecursively());
    seen = pick(Button::SelectFolder, cancel);
    EXPECT_EQ(seen.directory, home);
}

TEST_F(Pickers, NoPickerChangesTheSelectionWhileAJobRuns) {
    const std::string report = makeFile("report.txt");
    const std::string folder = makeFolder("folder");
    ASSERT_EQ(testsupport::run("cd " + testsupport::shellQuote(m_tmp.path().toStdString()) +
                               " && zip -q startup.zip report.txt"),
              0);
    const std::string startup = path("startup.zip");

    for (const Family family : {Family::Modern, Family::Older}) {
        SCOPED_TRACE(nameOf(family));
        useFamily(family);

        // While a job runs, no picker even opens.
        m_dlg.ShowSelection(report, kZipColor);
        m_dlg.OnBnClickedZip();
        ASSERT_TRUE(m_dlg.waitForWorker());
        ASSERT_TRUE(m_dlg.IsJobRunning());
        for (const Button button : {Button::SelectZip, Button::SelectFile, Button::SelectFolder})
            EXPECT_FALSE(callHandler(button, choose(folder)).opened);
        expectLine(report, "report.txt", kZipColor);
        m_dlg.release();
        ASSERT_TRUE(waitFor([&] { return !m_dlg.IsJobRunning(); }));

        // The start-up unzip arrives while a picker is open: the picker's answer comes too late.
        m_dlg.m_strCmdLinePath = startup;
        const Seen seen = pick(Button::SelectFolder, [&](QFileDialog& picker) {
            QCoreApplication::postEvent(&m_dlg,
                                        new platform::RegisteredMessageEvent(UWM_AUTO_UNZIP));
            QCoreApplication::sendPostedEvents(&m_dlg, UWM_AUTO_UNZIP);
            EXPECT_TRUE(m_dlg.waitForWorker());
            choose(folder)(picker);
        });
        EXPECT_TRUE(seen.opened);
        expectLine(startup, "startup.zip", kUnzipColor);
        m_dlg.release();
        ASSERT_TRUE(waitFor([&] { return !m_dlg.IsJobRunning(); }));

        // Once the job has ended, picking works again.
        ASSERT_TRUE(pick(Button::SelectFolder, choose(folder)).opened);
        expectLine(folder, "folder", kZipColor);
    }
}

}  // namespace
