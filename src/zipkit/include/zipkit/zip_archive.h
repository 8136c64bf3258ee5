// Reading and writing ZIP archives (PKWARE APPNOTE: stored, Deflate, BZip2 read; stored and Deflate
// written; Zip64 both ways). One object works on one archive at a time and is used from one thread;
// below it a pool of one thread per core compresses and extracts, and notifies the callback.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zipkit/exceptions.h"
#include "zipkit/file_filter.h"
#include "zipkit/file_header.h"
#include "zipkit/secret.h"
#include "zipkit/zip_callback.h"

namespace zipkit {
class ActionNotifier;
class ArchiveReader;
class ArchiveWriter;
struct KitSettings;
}  // namespace zipkit

class CZipArchive {
  public:
    enum { zipOpenReadOnly = 3, zipCreate = 4 };
    enum { afNoException = 0, afAfterException = 1 };

    CZipArchive();
    ~CZipArchive();  // closes silently; an archive being written is discarded, as
                     // Close(afAfterException)
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // `pCallback` is not owned and must outlive the actions it is registered for; null unregisters.
    // `iWhich` is a mask of CZipActionCallback::CallbackType.
    void SetCallback(CZipActionCallback* pCallback, int iWhich = CZipActionCallback::cbAll);

    // What the archives opened from now on run with: the kit's sizes and its switches for tests
    // (zipkit/base/kit_settings.h, seen by the kit's own tests and tools only). Without a call,
    // the values the kit is tuned to. Throws std::invalid_argument for a size of 0.
    void SetSettings(const zipkit::KitSettings& settings);

    // The password encrypted entries are decrypted with (ZipCrypto, WinZip AES-128/192/256), kept
    // (wiped when replaced or when the archive object goes) for this and every later Open; empty
    // for none. Entries handed out by ExtractFile afterwards use it. The caller wipes its own copy.
    void SetPassword(std::string_view password);

    // The charset of every name stored without the UTF-8 flag (and not plain ASCII) in the
    // archives opened from now on, as iconv names it ("CP866", "KOI8-R", "SHIFT_JIS") or "CP720";
    // a name that does not decode in it is read as if none were given. Empty: the kit chooses one
    // per archive from all its names. Throws std::invalid_argument for a charset it cannot read.
    void SetNamesCharset(const std::string& charset);

    // zipOpenReadOnly: reads the central directory. Throws CFileException when the file cannot be
    // opened, CZipException (201, 221, ...) when it is not a readable ZIP archive (an empty file
    // too). zipCreate: prepares a new archive at `path`. It is written to a temporary file beside
    // `path` and takes `path`'s place only when Close(afNoException) succeeds; throws
    // CFileException when the folder does not let it be created. `uVolumeSize` must be 0 (no split
    // archives).
    void Open(const std::string& path, int iMode = zipOpenReadOnly, std::uint64_t uVolumeSize = 0);

    bool IsClosed() const;
    const std::string& GetArchivePath() const;

    // --- reading ---
    int GetCount() const;
    // Fills `info` for entry `index`; false for an index out of range, a closed archive or one
    // being written.
    bool GetFileInfo(CZipFileHeader& info, int index) const;

    // Writes entry `index` below `targetFolder` (which must exist) and nowhere else; see
    // zip_extract.cpp for how names are made safe. bFullPath false keeps only the name's last
    // component; `lpszNewName` replaces the stored name. A folder entry creates its folder.
    // Returns false, with a line added to GetSkippedEntries(), for an entry it declines for its
    // name or method (unsupported method, a name leading outside the folder).
    //
    // The entry's data is written by the kit's worker threads, usually after this call has
    // returned true: a failure of the entry (CZipException 202 after writing an entry whose CRC
    // is wrong, 206/207 when the callback stops it with the partial file left, 201 for data past
    // its declared size, 5xx/6xx for damaged data, CFileException when a file or folder cannot be
    // made or written) is thrown by a later ExtractFile or by Close(afNoException), and always
    // the failure of the earliest entry that failed. Once one has failed nothing more is handed
    // out, and what entries after it had written is removed again. Lines for links declined
    // because of their target are added by the time Close returns. CZipException 213, for an
    // encrypted entry without a password, or the first encrypted entry since SetPassword when the
    // password's verifier does not match it, is thrown by this call itself, after every earlier
    // entry is finished and before anything of this one is written; the archive stays usable, so
    // the call can be made again after SetPassword. A password that passes the verifier but not
    // the data (its CRC, its AES code, or its decoding fails) is the entry's failure, 213 as well,
    // thrown later as above, with nothing of the entry left.
    bool ExtractFile(int index, const std::string& targetFolder, bool bFullPath = true,
                     const char* lpszNewName = nullptr, int iOverwriteMode = 1,
                     std::size_t nBufSize = 65536);

    // As above, below the folder open at `targetDir` (a descriptor of a folder, not owned, which
    // the caller keeps open until Close), which `targetFolder` names in notifications and failures
    // only: no path is resolved to reach it, so neither a link nor another folder put at its name
    // after it was opened can lead a file anywhere else. Throws CZipException internalError for a
    // negative `targetDir`.
    bool ExtractFile(int index, int targetDir, const std::string& targetFolder,
                     bool bFullPath = true, const char* lpszNewName = nullptr);

    // One user-facing line per entry ExtractFile declined since Open.
    const std::vector<std::string>& GetSkippedEntries() const;

    // --- writing ---
    // Names of items added afterwards are relative to `root` (trailing "/" removed). Kept by the
    // archive being written, until the next Open; ignored when none was opened for writing.
    void SetRootPath(const std::string& root);
    std::string GetRootPath() const;

    // Adds a file (Deflate at `iComprLevel`, -1 meaning 6; stored when under 5 bytes or when
    // Deflate does not make it smaller) or a folder's own entry ("Name/", no data). A link is
    // followed: what it points to is added under the link's name. bFullPath keeps the whole path as
    // the name. Throws CFileException when the source cannot be read or is neither a file nor a
    // folder (a FIFO, socket or device: "contains an incorrect path"), CZipException 206 when the
    // callback stops it.
    bool AddNewFile(const std::string& path, int iComprLevel = -1, bool bFullPath = false,
                    int iSmartLevel = 7, std::size_t nBufSize = 65536);

    // Adds every file under `dir` that `filter` lets through, descending into folders when
    // bRecursive, and an entry for every folder under `dir` before its contents. Walks relative to
    // open folders (see tree_walk.h), so depth does not matter. A link whose target stays inside
    // `dir` is stored as a link; one leading outside to a regular file is stored as that file's
    // contents under the link's name; any other link is stored as a link. FIFOs, sockets and
    // devices are passed over. Nothing is left out for being the archive: it is only written at
    // Close. bSkipInitialPath makes names relative to `dir` instead of the root path. Walks the
    // tree once: it lists what it will add (names, no data; cbCount notifications, 256 per 256
    // files and one for the rest), tells the callback the total (SetTotal), then adds the items
    // of the listing, each opened relative to its folder; one that vanished since is passed
    // over. One cbAdd notification of 0 after each file.
    bool AddNewFiles(const std::string& dir, ZipArchiveLib::CFileFilter& filter,
                     bool bRecursive = true, int iComprLevel = -1, bool bSkipInitialPath = false,
                     int iSmartLevel = 7, std::size_t nBufSize = 65536);

    // afNoException: an archive being written gets its central directory and then replaces the
    // file at its path; an archive being read waits for the entries still being extracted and
    // throws the first failure among them (see ExtractFile) after closing. afAfterException:
    // nothing more is written and nothing is left behind (an older file at the path stays
    // untouched); extraction under way is stopped and waited for, never reported.
    // Never throws, with two exceptions: when finishing a written archive with afNoException fails
    // (disk full, the callback stopped it), Close first removes the temporary file and closes the
    // object, then throws that failure, so a job learns that no archive was made; and a pending
    // extraction failure, as above. Close(afAfterException) in a handler is then a harmless no-op.
    void Close(int iAfterException = afNoException, bool bUpdateTimeStamp = false);

  private:
    // The callback registration; the reader and the writer hear it through this one object.
    std::unique_ptr<zipkit::ActionNotifier> m_pNotifier;
    std::unique_ptr<zipkit::KitSettings> m_pSettings;
    std::shared_ptr<const zipkit::Secret> m_pPassword;
    std::string m_strPath;
    // At most one is set: the archive opened last, open or closed, until the next Open.
    std::unique_ptr<zipkit::ArchiveReader> m_pReader;
    std::unique_ptr<zipkit::ArchiveWriter> m_pWriter;
};
