#include "jobs/unzip_job.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <exception>
#include <memory>
#include <string>

#include "jobs/job_context.h"
#include "jobs/zip_archive_callback.h"
#include "zipkit/exceptions.h"
#include "zipkit/zip_archive.h"

namespace {

// Refuses, before anything is written, an archive whose files would not fit on the target's
// file system: a small archive that unpacks to far more than the disk holds fills it otherwise.
void checkFreeSpace(const std::string& target, std::int64_t needed) {
    struct statvfs fs {};
    if (::statvfs(target.c_str(), &fs) != 0) return;
    std::uint64_t available = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(fs.f_bavail),
                               static_cast<std::uint64_t>(fs.f_frsize), &available))
        return;  // more room than any archive can claim
    if (needed > 0 && static_cast<std::uint64_t>(needed) > available)
        throw CFileException(CFileException::diskFull, ENOSPC, target);
}

// True when anything, even a dangling link, is at path.
bool somethingAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

unsigned UnzipThreadProc(void* pParam) {
    auto* pDlg = static_cast<jobs::JobContext*>(pParam);
    pDlg->m_nTotalBytes = 0;
    pDlg->m_nDoneBytes = 0;

    CZipArchive zip;
    auto callback = std::make_unique<CZipArchiveCallback>(pDlg);
    zip.SetCallback(callback.get(), CZipActionCallback::cbAll);

    if (!pDlg->m_strSelectedPath.empty()) {
        const std::string archivePath = pDlg->m_strSelectedPath;
        const std::string target = pDlg->m_pathHelper.GetTargetFolder(archivePath);
        const bool targetExisted = somethingAt(target);
        if (!pDlg->m_pathHelper.EnsureFolder(target)) {
            // A line of the report, not a box of its own: the job has failed, and the bar must
            // not be shown full as if it had not.
            pDlg->m_arrErrors.push_back("Unable to create folder: " + target);
        } else {
            std::string failure;
            try {
                zip.Open(archivePath, CZipArchive::zipOpenReadOnly, 0);
                const int count = zip.GetCount();
                bool cancelled = false;
                for (int i = 0; i < count; ++i) {
                    if (pDlg->m_bCancel.load()) {
                        cancelled = true;
                        break;
                    }
                    CZipFileHeader info;
                    if (zip.GetFileInfo(info, i) && !info.IsDirectory())
                        pDlg->m_nTotalBytes += static_cast<std::int64_t>(info.m_uUncomprSize);
                }
                if (!cancelled) {
                    checkFreeSpace(target, pDlg->m_nTotalBytes.load());
                    // Folder entries are extracted too: an empty folder is part of what the
                    // archive holds.
                    for (int i = 0; i < count && !pDlg->m_bCancel.load(); ++i)
                        zip.ExtractFile(i, target, true, nullptr, 1, 65536);
                }
                zip.Close();
            } catch (const CZipException& e) {
                failure = e.m_iCause == CZipException::badPassword
                              ? "The file is password protected"
                              : e.GetErrorMessage();
            } catch (const CFileException& e) {
                failure = e.GetErrorMessage();
            } catch (...) {
                failure = "Unknown error trying to process " + archivePath;
            }
            for (const std::string& skipped : zip.GetSkippedEntries())
                pDlg->m_arrErrors.push_back(skipped);
            if (!failure.empty()) {
                pDlg->m_arrErrors.push_back(failure);
                zip.Close(CZipArchive::afAfterException);
            }
            // A failed job (not an archive, missing, the first entry encrypted, cancelled) must
            // not leave behind an empty folder of its own making. rmdir takes only an empty
            // folder, so nothing that was written, and no folder that was there before, goes.
            if (!targetExisted && !pDlg->m_arrErrors.empty()) ::rmdir(target.c_str());
        }
    }

    callback.reset();
    pDlg->PostJobFinished();
    return 0;
}
