// Traditional PKWARE encryption ("ZipCrypto") is in no crypto library; libzip has it. libzip
// decrypts an entry only through a zip_t, and a zip_t is for one thread at a time, so each worker
// that meets such an entry borrows a directory of its own from ZipHandles. With ZIP_FL_COMPRESSED
// libzip hands over the decrypted stored bytes, which the kit's own codecs then decode as they
// decode every other entry.
#pragma once

#include <zip.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zipkit/format/archive_bytes.h"
#include "zipkit/format/directory_windows.h"
#include "zipkit/secret.h"
#include "zipkit/threads/kit_mutex.h"

namespace zipkit {

// libzip directories of one archive, opened as workers need them and kept for the next entry:
// at most one per worker that ever met an encrypted entry, and a few more. Of an archive read in
// windows, a directory is the window of the entry asked for, never the whole: a handle costs
// what libzip keeps for a window's entries. Any thread; `bytes` and its descriptor must outlive
// this object.
class ZipHandles {
  public:
    ZipHandles(const ArchiveBytes& bytes, std::optional<DirectoryWindows> windows)
        : m_bytes(bytes), m_windows(std::move(windows)) {}
    ~ZipHandles();
    ZipHandles(const ZipHandles&) = delete;
    ZipHandles& operator=(const ZipHandles&) = delete;

    // A directory holding entry `index` (of the archive) that no other thread uses until it is
    // given back, and the entry's index in it.
    struct Lent {
        zip_t* za;
        zip_uint64_t index;
        std::size_t window;
    };
    // Throws the archive's libzip error when none can be opened.
    Lent borrow(int index, const std::string& archivePath);
    void giveBack(const Lent& lent);

  private:
    // Directories kept for the next entries; older ones are closed.
    static constexpr std::size_t kKept = 8;
    const ArchiveBytes m_bytes;
    const std::optional<DirectoryWindows> m_windows;
    KitMutex m_mutex;
    std::vector<Lent> m_free;  // the newest last
};

// One ZipCrypto entry's stored bytes after its 12-byte header, decrypted by libzip. Throws
// CZipException badPassword when the header's check byte says the password is not the entry's.
// One thread.
class ZipCryptoReader {
  public:
    ZipCryptoReader(ZipHandles& handles, int index, const Secret& password,
                    const std::string& archivePath, const std::string& entryName);
    ~ZipCryptoReader();
    ZipCryptoReader(const ZipCryptoReader&) = delete;
    ZipCryptoReader& operator=(const ZipCryptoReader&) = delete;

    // Exactly `want` bytes; fewer is damage.
    void read(unsigned char* buf, std::size_t want);
    // After the last byte: libzip's own checks at the end (the CRC, for a stored entry).
    void finish();

  private:
    [[noreturn]] void fail();

    ZipHandles& m_handles;
    ZipHandles::Lent m_lent;
    zip_file_t* m_file = nullptr;
    const std::string& m_archivePath;
    const std::string& m_entryName;
};

}  // namespace zipkit
