#include "jobs/zip_archive_callback.h"

bool CZipArchiveCallback::operator()(std::uint64_t uProgress) {
    if (m_sink.isCancelled()) return false;
    m_sink.addDone(uProgress);
    return true;
}
