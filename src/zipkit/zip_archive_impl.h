// State shared by the files that implement CZipArchive. Not part of the kit's interface.
#pragma once

#include "zipkit/zip_archive.h"

#include <zip.h>

#include <set>
#include <sys/types.h>
#include <utility>

struct CZipArchive::Impl
{
    zip_t* za = nullptr;
    std::string path;
    bool writing = false;

    CZipActionCallback* callback = nullptr;
    int callbackMask = 0;
    std::vector<std::string> skipped;

    // Writing: compressed entry data waits in an anonymous spool file beside the archive until
    // Close hands it to libzip, so Add* can read each source once, report progress while reading
    // and fail or stop at once.
    std::string root;
    int spoolFd = -1;
    std::uint64_t spoolSize = 0;
    unsigned saveTicks = 0;
    // Files never to be added: the archive being replaced (by device and inode).
    std::set<std::pair<dev_t, ino_t>> excluded;

    // Notifies the callback of `type`; true when there is none or it wants to go on.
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

// Reads an entry's header as GetFileInfo reports it; false for an index out of range.
bool readEntryInfo(zip_t* za, int index, CZipFileHeader& info);

} // namespace zipkit
