#pragma once

// The zip worker. pParam is the jobs::JobContext of the window that started it; the selection
// names the file or folder to zip, m_strSelectedFolder the folder it lies in. Ends by posting
// the end-of-job message; returns 0.
unsigned ZipThreadProc(void* pParam);

#include <string>

class CPathHelper;

namespace jobs {
// The archive written for a selection: beside it, named like it with ".zip" for its extension;
// a selection that is itself named so ("photos.zip") gets ".zip" added ("photos.zip.zip"), so
// the archive never takes the place of the file it holds.
std::string ArchivePathFor(const CPathHelper& paths, const std::string& selection);

// `path` itself when it has at most `limit` bytes; otherwise its beginning and its end joined
// by "...", `limit` bytes in all, never cutting a UTF-8 character.
std::string ShortenMiddle(const std::string& path, std::size_t limit);
}  // namespace jobs
