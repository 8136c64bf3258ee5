// Extraction hands each entry, once its plan says where it lands (extract_policy.h), to the
// engine's workers, which make it there (entry_extract.h).
#include "zipkit/zip_archive.h"

#include "entry_extract.h"
#include "extract_engine.h"
#include "extract_policy.h"
#include "zip_archive_impl.h"

#include <memory>
#include <vector>

bool CZipArchive::ExtractFile(int index, const std::string& targetFolder, bool bFullPath, const char* lpszNewName,
                              int /*iOverwriteMode: existing items are always replaced*/, std::size_t /*nBufSize: 65536*/)
{
    Impl& d = *m_pImpl;
    d.requireReading();
    CZipFileHeader info;
    if (!GetFileInfo(info, index)) throw CZipException(CZipException::internalError, d.path, 0);

    auto skip = [&](const std::string& why) {
        d.skipped.push_back(zipkit::skipLine(info.m_strName, why));
        d.skippedIndex.push_back(index);
        return false;
    };

    if (info.m_bEncrypted && !info.IsDirectory()) {
        // Every entry before it is finished first, and an earlier failure comes first.
        d.finishExtracting();
        throw CZipException(CZipException::badPassword, info.m_strName, 0);
    }

    zipkit::ExtractPlan plan = zipkit::planExtract(info, bFullPath, lpszNewName);
    if (plan.action == zipkit::ExtractPlan::Action::skip) return skip(plan.skipReason);
    if (plan.action == zipkit::ExtractPlan::Action::nothing) return true;
    std::vector<std::string> parts = std::move(plan.parts);

    if (!d.extractor) {
        d.extractor = std::make_unique<zipkit::ExtractEngine>(
            d.workers(), *d.bytes, d.path,
            [&d](const zipkit::ExtractJob& job, zipkit::ExtractContext& ctx) {
                zipkit::extractEntry(job, ctx, d.path);
            },
            [&d](std::uint64_t n) { return d.notify(CZipActionCallback::cbExtract, n); });
    }
    // Before the entry is handed out, on this thread: the callback's Init is not made for
    // concurrent calls.
    if (!info.IsDirectory())
        d.initCallback(CZipActionCallback::cbExtract,
                       zipkit::joinPath(targetFolder, parts, parts.size()), info.m_strName);
    if (info.IsDirectory())
        d.folders.remember(targetFolder, parts, zipkit::keptMode(info), info.m_tModTime);
    zipkit::ExtractJob job;
    job.index = index;
    job.info = std::move(info);
    job.parts = std::move(parts);
    job.targetFolder = targetFolder;
    d.extractor->submit(std::move(job));
    return true;
}
