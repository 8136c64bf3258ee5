#include "jobs/thread_procs.h"

#include "jobs/job_context.h"
#include "jobs/job_sink.h"
#include "jobs/unzip_job.h"
#include "jobs/zip_job.h"

namespace {

// A run's sink made of the window's state: the counters the window shows, the bar moved as they
// grow, and the flag its close sets.
class ContextSink final : public jobs::JobSink {
  public:
    explicit ContextSink(jobs::JobContext& context) : m_context(context) {
        m_context.m_nTotalBytes = 0;
        m_context.m_nDoneBytes = 0;
    }

    void addToTotal(std::int64_t bytes) override { m_context.m_nTotalBytes += bytes; }
    void addDone(std::uint64_t amount) override {
        m_context.m_nDoneBytes += static_cast<std::int64_t>(amount);
        m_context.UpdateProgress();
    }
    bool isCancelled() const override { return m_context.m_bCancel.load(); }

  private:
    jobs::JobContext& m_context;
};

}  // namespace

unsigned UnzipThreadProc(void* pParam) {
    auto* pDlg = static_cast<jobs::JobContext*>(pParam);
    ContextSink sink(*pDlg);
    pDlg->m_arrErrors = jobs::runUnzip({pDlg->m_strSelectedPath}, sink);
    pDlg->PostJobFinished();
    return 0;
}

unsigned ZipThreadProc(void* pParam) {
    auto* pDlg = static_cast<jobs::JobContext*>(pParam);
    ContextSink sink(*pDlg);
    pDlg->m_arrErrors = jobs::runZip({pDlg->m_strSelectedPath, pDlg->m_strSelectedFolder}, sink);
    pDlg->PostJobFinished();
    return 0;
}
