#include "jobs/zip_archive_callback.h"

bool CZipArchiveCallback::operator()(std::uint64_t uProgress) {
    if (m_pDlg->m_bCancel.load()) return false;
    m_pDlg->m_nDoneBytes += static_cast<std::int64_t>(uProgress);
    m_pDlg->UpdateProgress();
    return true;
}
