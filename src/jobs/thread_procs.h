#pragma once

// The workers the window starts, one per job. pParam is the jobs::JobContext of the window that
// started it: the selection names the archive to unzip, or the file or folder to zip (with
// m_strSelectedFolder the folder it lies in). The worker runs the job (runUnzip, runZip) with the
// window's counters and stop flag for its sink, stores the report's lines in m_arrErrors, and
// ends by posting the end-of-job message. Returns 0.
unsigned UnzipThreadProc(void* pParam);
unsigned ZipThreadProc(void* pParam);
