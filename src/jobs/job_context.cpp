#include "jobs/job_context.h"

#include "jobs/zip_job.h"

namespace jobs {

void JobContext::UpdateProgress() {
    const std::int64_t total = m_nTotalBytes.load();
    if (total == 0) return;
    const double exact =
        static_cast<double>(m_nDoneBytes.load()) / static_cast<double>(total) * 100.0;
    // Beyond 100 the bar stays at its top; clamping first keeps the cast defined.
    const int percent = exact >= 100.0 ? 100 : static_cast<int>(exact);
    if (percent <= 0) return;
    int posted = m_nPostedPercent.load();
    while (percent > posted) {
        if (m_nPostedPercent.compare_exchange_weak(posted, percent)) {
            PostProgress(percent);
            return;
        }
    }
}

void JobContext::UpdateSelectedFolder() {
    m_strSelectedFolder = SelectedFolderOf(m_strSelectedPath);
}

}  // namespace jobs
