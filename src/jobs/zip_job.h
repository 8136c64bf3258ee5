#pragma once

// The zip worker. pParam is the jobs::JobContext of the window that started it; the selection
// names the file or folder to zip, m_strSelectedFolder the folder it lies in. Ends by posting
// the end-of-job message; returns 0.
unsigned ZipThreadProc(void* pParam);

#include <string>

class CPathHelper;

namespace jobs {
// The archive written for a selection: beside it, named like it with ".zip" for its extension.
std::string ArchivePathFor(const CPathHelper& paths, const std::string& selection);
}  // namespace jobs
