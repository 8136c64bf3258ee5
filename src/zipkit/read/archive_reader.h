// Reading one archive: libzip's directory over the archive's bytes, the extraction under way and
// the report of the entries declined. CZipArchive makes one for Open(zipOpenReadOnly) and
// forwards its reading members here; used from the thread that owns the CZipArchive.
#pragma once

#include <zip.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zipkit/base/action_notifier.h"
#include "zipkit/base/kit_settings.h"
#include "zipkit/extract/extract_engine.h"
#include "zipkit/extract/zip_crypto_reader.h"
#include "zipkit/file_header.h"
#include "zipkit/format/archive_bytes.h"
#include "zipkit/format/directory_windows.h"
#include "zipkit/format/name_charset.h"
#include "zipkit/fs/folder_attributes.h"
#include "zipkit/threads/work_pool.h"

namespace zipkit {

class ArchiveReader {
  public:
    // Opens `path` and reads its central directory, throwing what Open(zipOpenReadOnly)
    // documents; nothing is left open when it throws. `notifier` must outlive the reader.
    ArchiveReader(const std::string& path, const ActionNotifier& notifier,
                  const KitSettings& settings);
    // Stops what is still being extracted without reporting it, as close(false).
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    bool isOpen() const { return m_open; }
    int count() const;
    bool info(CZipFileHeader& info, int index) const;
    // CZipArchive::ExtractFile (zip_extract.cpp), below `targetDir` when it is not -1. Throws
    // CZipException internalError once closed.
    bool extractFile(int index, const std::string& targetFolder, bool fullPath, const char* newName,
                     int targetDir = -1);
    // The password entries handed out from now on are decrypted with; null for none. The first
    // encrypted entry after it is checked against it before it is handed out.
    void setPassword(std::shared_ptr<const Secret> password) {
        m_password = std::move(password);
        m_passwordChecked = false;
    }
    // Kept after close: the job reports them once the archive is closed.
    const std::vector<std::string>& skipped() const { return m_skipped; }

    // `finish`: Close(afNoException), waiting for the extraction and throwing its first failure
    // after closing; else Close(afAfterException). A second call does nothing.
    void close(bool finish);

  private:
    // Opens the archive's directory window by window when it is large and its end records leave
    // no doubt: checks every window as the whole directory is checked, and the entries' spans
    // across windows. False, with nothing kept, for an archive to be opened whole.
    bool openInWindows(const ArchiveBytes& bytes, const DirectoryWindows& windows);
    // One reading of the windows for openInWindows: `sorted` keeps every entry's span and checks
    // them sorted; without it the spans must follow each other in the records' order.
    enum class WindowsRead { fit, outOfOrder, misfit };
    WindowsRead readWindows(const ArchiveBytes& bytes, const DirectoryWindows& windows,
                            bool sorted);
    // Makes the window holding `index` the one open; false when it cannot be read again.
    bool holdWindowOf(std::uint64_t index) const;
    // Fills m_dataOffsets and m_flags for the window open, once; false when they cannot be read
    // again.
    bool readLocalHeaders();
    void requireOpen() const;
    WorkPool& workers();
    // Waits for the extraction under way; adds its skip lines; throws its first failure.
    void finishExtracting();
    // Whether the password's verifier matches encrypted entry `index` (its header only is read).
    bool passwordFits(int index, const CZipFileHeader& info, std::uint64_t dataOffset);

    const std::string m_path;
    const ActionNotifier& m_notifier;
    const KitSettings m_settings;
    // The charsets of the names without the UTF-8 flag, chosen from all of them when the
    // archive is opened.
    NameCharsets m_nameCharsets;
    // The stored names that hold a NUL, by entry index; libzip gives them with a space instead.
    std::map<std::uint64_t, std::string> m_nulNames;

    bool m_open = false;
    std::uint64_t m_count = 0;
    // libzip's directory: the whole of it, or, when m_windows is set, the window m_window, whose
    // first entry is m_first. Reading an entry's header moves the window, so these change under
    // const members; only the owner's thread touches them.
    mutable zip_t* m_za = nullptr;
    std::optional<DirectoryWindows> m_windows;
    mutable std::size_t m_window = 0;
    mutable std::uint64_t m_first = 0;
    // The workers' own descriptor of the archive (pread only) and the view of it every reader
    // reads; the engine that runs ExtractFile's work on them is made at the first ExtractFile.
    int m_fd = -1;
    std::unique_ptr<ArchiveBytes> m_bytes;
    // Where each entry of m_za's begins its stored data, from the overlap check's reading of the
    // local headers: the workers read the data there, so no header is read twice.
    mutable std::vector<std::uint64_t> m_dataOffsets;
    mutable std::vector<std::uint16_t> m_flags;  // and the general-purpose flags those headers hold
    mutable bool m_localsRead = false;
    std::unique_ptr<WorkPool> m_pool;
    // The workers' own libzip directories for ZipCrypto entries; goes after the engine.
    std::unique_ptr<ZipHandles> m_zipHandles;
    std::unique_ptr<ExtractEngine> m_extractor;
    std::shared_ptr<const Secret> m_password;
    bool m_passwordChecked = false;

    std::vector<std::string> m_skipped;
    std::vector<int> m_skippedIndex;  // the entry of each line of m_skipped
    // Folder entries' modes and times, set by a close that found every entry written.
    FolderAttributes m_folders;
};

}  // namespace zipkit
