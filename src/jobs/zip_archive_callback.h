#pragma once

#include <cstdint>

#include "jobs/job_context.h"
#include "zipkit/zip_callback.h"

// Counts the kit's progress into the window's counters, moves the bar, and stops the kit's
// action once the window is closing. Safe to call from several threads at once.
class CZipArchiveCallback : public CZipActionCallback {
public:
    explicit CZipArchiveCallback(jobs::JobContext* pDlg) : m_pDlg(pDlg) {}
    ~CZipArchiveCallback() override = default;

    bool operator()(std::uint64_t uProgress) override;

    jobs::JobContext* m_pDlg;  // not owned
};
