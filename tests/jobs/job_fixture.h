#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "test_support.h"
#include "ui/tamberlo_dlg.h"

namespace testsupport {

// A window whose user closes it at the job's first progress: the worker asks for the close and
// waits until the stop flag is set, so the job cannot finish first however fast or slow the
// machine is. The UI thread carries the close out in closeWhenAsked(), called while it waits;
// only atomics cross between the threads, so the sanitizers see every hand-over.
class ClosedAtFirstProgressDlg : public CTamberloDlg {
public:
    // UI thread. True once the window has been closed.
    bool closeWhenAsked() {
        if (m_closeAsked.load() && isVisible()) close();
        return m_closeAsked.load() && !isVisible();
    }

protected:
    void PostProgress(int percent) override {
        CTamberloDlg::PostProgress(percent);
        if (m_closeAsked.exchange(true)) return;
        QElapsedTimer timer;
        timer.start();
        while (!m_bCancel.load() && timer.elapsed() < 30000) QThread::msleep(1);
    }

private:
    std::atomic<bool> m_closeAsked{false};
};

class JobFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        m_root = m_tmp.path().toStdString();
        platform::setErrorBoxHandler([this](const std::string& text) { m_boxes.push_back(text); });
        m_dlg = std::make_unique<CTamberloDlg>();
        m_dlg->OnInitDialog();
    }
    void TearDown() override {
        m_dlg.reset();
        platform::setErrorBoxHandler({});
    }

    // Starts a job as the buttons do and waits for its end to be handled.
    void unzip(const std::string& archive) {
        m_dlg->ShowSelection(archive, kUnzipColor);
        m_dlg->OnBnClickedUnzip();
        ASSERT_TRUE(waitFor([this] { return !m_dlg->IsJobRunning(); }));
    }
    void zip(const std::string& selection) {
        m_dlg->ShowSelection(selection, kZipColor);
        m_dlg->OnBnClickedZip();
        ASSERT_TRUE(waitFor([this] { return !m_dlg->IsJobRunning(); }));
    }

    // Replaces the window with another kind of window, set up the same way.
    void useDialog(std::unique_ptr<CTamberloDlg> dlg) {
        m_dlg = std::move(dlg);
        m_dlg->OnInitDialog();
    }

    std::string path(const std::string& relative) const { return m_root + "/" + relative; }
    // The report box's text for these error lines.
    static std::string report(const std::vector<std::string>& lines) {
        std::string text = "There was errors during the process:\r\n\r\n";
        for (const std::string& line : lines) text += line + "\r\n";
        return text;
    }
    bool barFull() const {
        return m_dlg->m_progress.value() == 100 && m_dlg->m_progress.maximum() == 100 &&
               m_dlg->m_progress.minimum() == 0;
    }

    QTemporaryDir m_tmp;
    std::string m_root;
    std::vector<std::string> m_boxes;
    std::unique_ptr<CTamberloDlg> m_dlg;
};

}  // namespace testsupport
