// Progress and cancellation of the kit's long actions.
#pragma once

#include <cstdint>
#include <string>

class CZipActionCallback
{
public:
    // Kinds of notification; CZipArchive::SetCallback's mask selects which of them reach a callback.
    enum CallbackType
    {
        cbNothing = 0,
        cbAdd = 0x0001,      // bytes of source data read while an item is added
        cbExtract = 0x0008,  // bytes of entry data written while an entry is extracted
        cbSave = 0x0080,     // work done while the archive is finished by Close (amount 0)
        cbCount = 0x0800,    // files found while a folder is counted before it is added
        cbAll = 0x1FFFF
    };

    CZipActionCallback() = default;
    CZipActionCallback(const CZipActionCallback&) = delete;
    CZipActionCallback& operator=(const CZipActionCallback&) = delete;
    virtual ~CZipActionCallback();

    // Called with the amount of work done since the previous notification (bytes, or files while
    // counting). Answer false to stop: the kit then ends the action by throwing CZipException
    // abortedAction (206), or abortedSafely (207) when the entry's data had been read to its end.
    //
    // Threads: the kit calls this on the thread that called into CZipArchive today, but a parallel
    // engine may call it from several worker threads, one call at a time per archive is NOT
    // promised. An implementation must therefore be safe to call concurrently (atomics, no
    // unguarded shared state) and must not block on the thread that runs the archive's owner.
    virtual bool operator()(std::uint64_t uProgress) = 0;

    // Called before an action on one item: `szToFile` is where the data goes, `szFromFile` where it
    // comes from (either may be null). The base keeps copies in the members below.
    virtual void Init(const char* szToFile = nullptr, const char* szFromFile = nullptr);

    std::string m_szFileInZip;
    std::string m_szExternalFile;
};
