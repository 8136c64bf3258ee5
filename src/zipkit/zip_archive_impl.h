// State shared by the files that implement CZipArchive. Not part of the kit's interface.
#pragma once

#include "zipkit/zip_archive.h"

#include "archive_bytes.h"
#include "extract_engine.h"
#include "folder_attributes.h"
#include "pack_pipeline.h"
#include "work_pool.h"

#include <zip.h>

#include <set>

struct CZipArchive::Impl
{
    zip_t* za = nullptr;
    std::string path;
    bool writing = false;

    CZipActionCallback* callback = nullptr;
    int callbackMask = 0;
    std::vector<std::string> skipped;
    std::vector<int> skippedIndex; // the entry of each line of `skipped`

    // Reading: the workers' own descriptor of the archive (pread only) and the engine that runs
    // ExtractFile's work on them; made at the first ExtractFile.
    int readFd = -1;
    std::unique_ptr<zipkit::ArchiveBytes> bytes; // the view of readFd every reader reads
    std::unique_ptr<zipkit::ExtractEngine> extractor;
    // The DOS code page of the user's language, taken when the archive is opened.
    unsigned legacyCodePage = 437;
    // Waits for the extraction under way; adds its skip lines; throws its first failure.
    void finishExtracting();
    // Folder entries' modes and times, set by a Close that found every entry written.
    zipkit::FolderAttributes folders;

    // Writing: compressed entry data waits in an anonymous spool file beside the archive until
    // Close hands it to libzip, so Add* can read each source once, report progress while reading
    // and fail or stop at once.
    std::string root;
    std::unique_ptr<zipkit::Spool> spool;
    unsigned saveTicks = 0;
    // Names libzip will flag as UTF-8 although they are not; Close clears their flags.
    std::set<std::string> unflagged;

    // The threads that compress and decompress; made at first use, joined by Close.
    std::unique_ptr<zipkit::WorkPool> pool;
    zipkit::WorkPool& workers()
    {
        if (!pool) pool = std::make_unique<zipkit::WorkPool>();
        return *pool;
    }

    // Notifies the callback of `type`; true when there is none or it wants to go on. Called from
    // the pool's threads too: it reads nothing that changes while an action runs.
    bool notify(int type, std::uint64_t amount) const
    {
        if (!callback || (callbackMask & type) == 0) return true;
        return (*callback)(amount);
    }
    void initCallback(int type, const std::string& to, const std::string& from) const
    {
        if (callback && (callbackMask & type) != 0) callback->Init(to.c_str(), from.c_str());
    }

    void requireReading() const;
    void requireWriting() const;
    void discardWriting() noexcept;
    void finishWriting();
};

namespace zipkit {

// Reads an entry's header as GetFileInfo reports it; false for an index out of range. Names
// without the UTF-8 flag from DOS and Windows are read in `legacyCodePage` when they decode
// cleanly in it (see entry_names.h).
bool readEntryInfo(zip_t* za, int index, CZipFileHeader& info, unsigned legacyCodePage);

} // namespace zipkit
