#include "jobs/job_context.h"

#include <sys/stat.h>

#include "zipkit/tree_walk.h"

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
    if (m_strSelectedPath.empty()) {
        m_strSelectedFolder.clear();
        return;
    }
    std::string copy = m_strSelectedPath;
    if (copy.size() > 1 && copy.back() == '/') copy.pop_back();
    const std::size_t slash = copy.rfind('/');
    if (slash == std::string::npos) {
        m_strSelectedFolder.clear();
    } else {
        // An item directly under the root keeps "/" as its folder, not the empty string.
        m_strSelectedFolder = slash == 0 ? std::string("/") : copy.substr(0, slash);
    }
}

void JobContext::AddToTotalBytes(std::string path) {
    // The selection itself may be a link the user chose: what it points to is what is zipped.
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
    if (S_ISREG(st.st_mode)) {
        m_nTotalBytes += static_cast<std::int64_t>(st.st_size);
        return;
    }
    if (!S_ISDIR(st.st_mode)) return;
    // The kit's own walk, so the bar counts exactly the data the archive will hold: links kept
    // as links count nothing, a link leading outside to a file counts that file's size.
    try {
        zipkit::walkTree(path, true, [this](const zipkit::WalkItem& item) {
            if (m_bCancel.load()) return zipkit::WalkStep::stop;
            if (item.kind == zipkit::WalkKind::file || item.kind == zipkit::WalkKind::linkedFile)
                m_nTotalBytes += static_cast<std::int64_t>(item.st.st_size);
            return zipkit::WalkStep::next;
        });
    } catch (...) {
        // Out of memory ends the count only; the job itself goes on.
    }
}

}  // namespace jobs
