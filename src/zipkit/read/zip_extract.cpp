// Extraction hands each entry, once its plan says where it lands (extract_policy.h), to the
// engine's workers, which make it there (entry_extract.h).
#include <memory>
#include <vector>

#include "zipkit/exceptions.h"
#include "zipkit/extract/entry_extract.h"
#include "zipkit/extract/extract_engine.h"
#include "zipkit/extract/extract_policy.h"
#include "zipkit/extract/stored_bytes.h"
#include "zipkit/read/archive_reader.h"

bool zipkit::ArchiveReader::extractFile(int index, const std::string& targetFolder, bool bFullPath,
                                        const char* lpszNewName) {
    requireOpen();
    CZipFileHeader info;
    if (!this->info(info, index) || !readLocalHeaders()) {
        // In range, the entry's window of the directory no longer reads as it did at Open.
        const bool inRange = index >= 0 && index < count();
        throw CZipException(inRange ? CZipException::badZipFile : CZipException::internalError,
                            m_path, 0);
    }
    // info() made the window holding the entry the one open; nothing below moves it before the
    // entry's local header facts are taken.
    const auto at = static_cast<std::size_t>(static_cast<std::uint64_t>(index) - m_first);
    const std::uint64_t dataOffset = at < m_dataOffsets.size() ? m_dataOffsets[at] : kNoLocalHeader;
    const std::uint16_t flags = at < m_flags.size() ? m_flags[at] : 0;

    auto skip = [&](const std::string& why) {
        m_skipped.push_back(skipLine(info.m_strName, why));
        m_skippedIndex.push_back(index);
        return false;
    };

    if (info.m_bEncrypted && !info.IsDirectory() && !(m_password && m_passwordChecked)) {
        // Every entry before it is finished first, and an earlier failure comes first. Checked
        // once per password, not per entry: for AES the check costs the key derivation, which
        // the entry's worker makes again.
        finishExtracting();
        if (!m_password || !passwordFits(index, info, dataOffset))
            throw CZipException(CZipException::badPassword, info.m_strName, 0);
        m_passwordChecked = true;
    }

    ExtractPlan plan = planExtract(info, bFullPath, lpszNewName);
    if (plan.action == ExtractPlan::Action::skip) return skip(plan.skipReason);
    if (plan.action == ExtractPlan::Action::nothing) return true;
    std::vector<std::string> parts = std::move(plan.parts);

    if (!m_extractor) {
        if (!m_zipHandles) m_zipHandles = std::make_unique<ZipHandles>(*m_bytes, m_windows);
        m_extractor = std::make_unique<ExtractEngine>(
            workers(), *m_bytes, m_path, m_settings,
            [archivePath = m_path, handles = m_zipHandles.get()](const ExtractJob& job,
                                                                 ExtractContext& ctx) {
                extractEntry(job, ctx, *handles, archivePath);
            },
            [this](std::uint64_t n) {
                return m_notifier.notify(CZipActionCallback::cbExtract, n);
            });
    }
    // Before the entry is handed out, on this thread: the callback's Init is not made for
    // concurrent calls.
    if (!info.IsDirectory())
        m_notifier.init(CZipActionCallback::cbExtract, joinPath(targetFolder, parts, parts.size()),
                        info.m_strName);
    if (info.IsDirectory())
        m_folders.remember(targetFolder, parts, keptMode(info), info.m_tModTime);
    ExtractJob job;
    job.index = index;
    job.info = std::move(info);
    job.parts = std::move(parts);
    job.targetFolder = targetFolder;
    job.dataOffset = dataOffset;
    job.flags = flags;
    if (job.info.m_bEncrypted) job.password = m_password;
    m_extractor->submit(std::move(job));
    return true;
}

bool zipkit::ArchiveReader::passwordFits(int index, const CZipFileHeader& info,
                                         std::uint64_t dataOffset) {
    if (!m_zipHandles) m_zipHandles = std::make_unique<ZipHandles>(*m_bytes, m_windows);
    return passwordOpens(info, index, dataOffset, *m_password, *m_bytes, *m_zipHandles, m_path);
}
