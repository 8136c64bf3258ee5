#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jobs/job_sink.h"
#include "jobs/unzip_job.h"
#include "jobs/zip_job.h"
#include "test_support.h"

namespace testsupport {

using Lines = std::vector<std::string>;

// Watches one run for a test: what it counted and what it did, and a stop asked for once a
// given amount of work is done, as a user closing the window in the middle of the job. The kit's
// pool threads call it too, so everything it keeps is atomic.
class TestSink : public jobs::JobSink {
  public:
    explicit TestSink(std::uint64_t cancelAtDone = 0) : m_cancelAtDone(cancelAtDone) {}

    void addToTotal(std::int64_t bytes) override {
        EXPECT_GE(bytes, 0);
        EXPECT_EQ(m_done.load(), 0u) << "the whole total is known before the first progress";
        m_total += bytes;
    }
    void addDone(std::uint64_t amount) override {
        const std::uint64_t now = m_done += amount;
        if (m_cancelAtDone != 0 && now >= m_cancelAtDone) m_cancelled = true;
    }
    bool isCancelled() const override { return m_cancelled.load(); }

    std::int64_t total() const { return m_total.load(); }
    std::uint64_t done() const { return m_done.load(); }
    void cancel() { m_cancelled = true; }

  private:
    const std::uint64_t m_cancelAtDone;
    std::atomic<std::int64_t> m_total{0};
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<bool> m_cancelled{false};
};

// Runs the jobs as the window's workers do, without a window: each run gets a new sink (kept in
// m_sink for a look afterwards) and its report's lines land in m_lines.
class JobFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        m_root = m_tmp.path().toStdString();
    }

    // `cancelAtDone` > 0: the sink asks for a stop once that much work is done.
    const Lines& unzip(const std::string& archive, std::uint64_t cancelAtDone = 0) {
        m_sink = std::make_unique<TestSink>(cancelAtDone);
        m_lines = jobs::runUnzip({archive}, *m_sink);
        return m_lines;
    }
    // The selection's folder is worked out as the "Zip" button works it out.
    const Lines& zip(const std::string& selection, std::uint64_t cancelAtDone = 0) {
        m_sink = std::make_unique<TestSink>(cancelAtDone);
        m_lines = jobs::runZip({selection, jobs::SelectedFolderOf(selection)}, *m_sink);
        return m_lines;
    }

    std::string path(const std::string& relative) const { return m_root + "/" + relative; }

    QTemporaryDir m_tmp;
    std::string m_root;
    Lines m_lines;
    std::unique_ptr<TestSink> m_sink;
};

}  // namespace testsupport
