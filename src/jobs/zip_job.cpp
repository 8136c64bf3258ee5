#include "jobs/zip_job.h"

#include <strings.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "jobs/job_context.h"
#include "jobs/zip_archive_callback.h"
#include "zipkit/exceptions.h"
#include "zipkit/file_filter.h"
#include "zipkit/zip_archive.h"

namespace jobs {

namespace {

// Whether `archive` names the very file `selection` names, also where the file system does not
// tell capitals from small letters ("PHOTOS.ZIP" on a memory stick).
bool NamesTheSelection(const std::string& archive, const std::string& selection) {
    if (archive == selection) return true;
    struct stat a {};
    struct stat s {};
    return ::strcasecmp(archive.c_str(), selection.c_str()) == 0 &&
           ::lstat(archive.c_str(), &a) == 0 && ::lstat(selection.c_str(), &s) == 0 &&
           a.st_dev == s.st_dev && a.st_ino == s.st_ino;
}

// Long enough for any ordinary path, short enough that the cause after it stays readable.
constexpr std::size_t kShownPathLimit = 400;

}  // namespace

std::string ArchivePathFor(const CPathHelper& paths, const std::string& selection) {
    if (paths.IsDirectory(selection)) {
        // "/data/photos/" must give "/data/photos.zip", not a hidden "/data/photos/.zip".
        std::string folder = selection;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return folder + ".zip";
    }
    if (paths.GetFileName(selection).find('.') != std::string::npos) {
        const std::string archive = paths.RemoveExtension(selection) + ".zip";
        // Renamed over the selection, the new archive would destroy the file it was to hold.
        return NamesTheSelection(archive, selection) ? selection + ".zip" : archive;
    }
    return selection + ".zip";
}

std::string ShortenMiddle(const std::string& path, std::size_t limit) {
    static const std::string kGap = "...";
    if (path.size() <= limit || limit < kGap.size() + 2) return path;
    const auto continuation = [&path](std::size_t i) {
        return i < path.size() && (static_cast<unsigned char>(path[i]) & 0xC0) == 0x80;
    };
    // A third of the room for the beginning (where the path starts), the rest for the end (the
    // item itself and the folders just above it).
    std::size_t headEnd = (limit - kGap.size()) / 3;
    std::size_t tailStart = path.size() - (limit - kGap.size() - headEnd);
    while (headEnd > 0 && continuation(headEnd)) --headEnd;
    while (continuation(tailStart)) ++tailStart;
    return path.substr(0, headEnd) + kGap + path.substr(tailStart);
}

}  // namespace jobs

unsigned ZipThreadProc(void* pParam) {
    auto* pDlg = static_cast<jobs::JobContext*>(pParam);

    CZipArchive zip;
    auto callback = std::make_unique<CZipArchiveCallback>(pDlg);
    zip.SetCallback(callback.get(), CZipActionCallback::cbAll);

    std::string archivePath;
    pDlg->m_nTotalBytes = 0;
    pDlg->m_nDoneBytes = 0;

    const std::string selection = pDlg->m_strSelectedPath;
    if (!selection.empty()) {
        std::string failure;
        try {
            pDlg->AddToTotalBytes(selection);
            archivePath = jobs::ArchivePathFor(pDlg->m_pathHelper, selection);
            zip.Open(archivePath, CZipArchive::zipCreate);
            zip.SetRootPath(pDlg->m_strSelectedFolder);
            if (pDlg->m_pathHelper.IsDirectory(selection)) {
                zip.AddNewFile(selection, 0, false, 7, 65536);
                // Every file, also those without "." in their names: leaving README or Makefile
                // out of the archive without a word would lose them.
                ZipArchiveLib::CNameFileFilter everything(
                    "*", false, ZipArchiveLib::CFileFilter::toFile, false);
                zip.AddNewFiles(selection, everything, true, -1, false, 7, 65536);
            } else {
                zip.AddNewFile(selection, -1, false, 7, 65536);
            }
            zip.Close();
        } catch (const CZipException& e) {
            failure = "Error trying to create Zip file.\r\n" + e.GetErrorMessage();
        } catch (const CFileException& e) {
            // A path thousands of bytes long would push the cause out of the line.
            CFileException shown = e;
            shown.m_strFileName = jobs::ShortenMiddle(e.m_strFileName, jobs::kShownPathLimit);
            failure = "Error trying to create Zip file.\r\n" + shown.GetErrorMessage();
        } catch (...) {
            failure = "Unknown error trying to create " + archivePath;
        }
        if (!failure.empty()) {
            pDlg->m_arrErrors.push_back(failure);
            // The kit wrote into a temporary file beside the archive and drops it here, so an
            // older archive of the same name is still whole.
            zip.Close(CZipArchive::afAfterException);
        }
    }

    callback.reset();
    pDlg->PostJobFinished();
    return 0;
}
