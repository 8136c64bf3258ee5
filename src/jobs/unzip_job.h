#pragma once

// The unzip worker. pParam is the jobs::JobContext of the window that started it; the
// selection names the archive. Ends by posting the end-of-job message; returns 0.
unsigned UnzipThreadProc(void* pParam);
