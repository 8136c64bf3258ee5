#include "jobs/zip_job.h"

#include <memory>
#include <string>

#include "jobs/job_context.h"
#include "jobs/zip_archive_callback.h"
#include "zipkit/exceptions.h"
#include "zipkit/file_filter.h"
#include "zipkit/zip_archive.h"

namespace jobs {

std::string ArchivePathFor(const CPathHelper& paths, const std::string& selection) {
    if (paths.IsDirectory(selection)) {
        // "/data/photos/" must give "/data/photos.zip", not a hidden "/data/photos/.zip".
        std::string folder = selection;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return folder + ".zip";
    }
    if (paths.GetFileName(selection).find('.') != std::string::npos)
        return paths.RemoveExtension(selection) + ".zip";
    return selection + ".zip";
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
                ZipArchiveLib::CNameFileFilter everything("*", false,
                                                          ZipArchiveLib::CFileFilter::toFile, false);
                zip.AddNewFiles(selection, everything, true, -1, false, 7, 65536);
            } else {
                zip.AddNewFile(selection, -1, false, 7, 65536);
            }
            zip.Close();
        } catch (const CZipException& e) {
            failure = "Error trying to create Zip file.\r\n" + e.GetErrorMessage();
        } catch (const CFileException& e) {
            failure = "Error trying to create Zip file.\r\n" + e.GetErrorMessage();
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
