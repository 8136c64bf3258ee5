#include "jobs/job_context.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace jobs {

void JobContext::UpdateProgress() {
    const std::int64_t total = m_nTotalBytes.load();
    if (total == 0) return;
    const double exact = static_cast<double>(m_nDoneBytes.load()) / static_cast<double>(total) * 100.0;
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
    namespace fs = std::filesystem;
    std::error_code ec;
    // The selection itself may be a link the user chose; links below it are not followed.
    const fs::file_status status = fs::status(path, ec);
    if (ec) return;
    if (fs::is_directory(status)) {
        fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator() && !m_bCancel.load(); it.increment(ec)) {
            const fs::file_status entry = it->symlink_status(ec);
            if (ec) break;
            if (fs::is_directory(entry)) {
                AddToTotalBytes(it->path().string());
            } else if (fs::is_regular_file(entry)) {
                const std::uintmax_t size = it->file_size(ec);
                if (!ec) m_nTotalBytes += static_cast<std::int64_t>(size);
                ec.clear();
            }
        }
        return;
    }
    if (fs::is_regular_file(status)) {
        const std::uintmax_t size = fs::file_size(path, ec);
        if (!ec) m_nTotalBytes += static_cast<std::int64_t>(size);
    }
}

}  // namespace jobs
