/*
 * Decrypts ZipCrypto entries through libzip directories that are lent to one reader at a time. A
 * reader borrows a directory, opens its entry there, hands out bytes through read, has the end
 * checked by finish, and gives the directory back when destroyed. The list of free directories is
 * shared by threads; its mutex covers changes to the list, while directories are opened and closed
 * outside it.
 */
#include "zipkit/extract/zip_crypto_reader.h"

#include <iterator>
#include <mutex>

#include "zipkit/exceptions.h"
#include "zipkit/format/zip_errors.h"

namespace zipkit {

ZipHandles::~ZipHandles() {
    for (const Lent& lent : m_free) zip_discard(lent.za);
}

ZipHandles::Lent ZipHandles::borrow(int index, const std::string& archivePath) {
    const auto entry = static_cast<std::uint64_t>(index);
    const std::size_t window = m_windows ? m_windows->windowOf(entry) : 0;
    // In a window whose first entry is 1000, entry 1005 of the archive has index 5.
    const zip_uint64_t inWindow = m_windows ? entry - m_windows->firstOf(window) : entry;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_free.rbegin(); it != m_free.rend(); ++it) {
            if (it->window != window) continue;
            zip_t* za = it->za;
            // A reverse iterator's base lies one past its element, so next(it).base() names the
            // element just copied.
            m_free.erase(std::next(it).base());
            return {za, inWindow, window};
        }
    }
    zip_error_t error;
    zip_error_init(&error);
    const ArchiveBytes view = m_windows ? m_windows->viewOf(m_bytes, window) : m_bytes;
    zip_source_t* src = view.makeSource(&error);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    if (!za) {
        // libzip takes over the source only when the open succeeds, so after a failed open it is
        // freed here.
        if (src) zip_source_free(src);
        const int code = src ? zip_error_code_zip(&error) : ZIP_ER_MEMORY;
        zip_error_fini(&error);
        throwZipError(code, 0, archivePath);
    }
    zip_error_fini(&error);
    return {za, inWindow, window};
}

void ZipHandles::giveBack(const Lent& lent) {
    zip_t* closed = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(lent);
        if (m_free.size() > kKept) {
            closed = m_free.front().za;
            m_free.erase(m_free.begin());
        }
    }
    if (closed) zip_discard(closed);
}

ZipCryptoReader::ZipCryptoReader(ZipHandles& handles, int index, const Secret& password,
                                 const std::string& archivePath, const std::string& entryName)
    : m_handles(handles),
      m_lent(handles.borrow(index, archivePath)),
      m_archivePath(archivePath),
      m_entryName(entryName) {
    m_file =
        zip_fopen_index_encrypted(m_lent.za, m_lent.index, ZIP_FL_COMPRESSED, password.c_str());
    if (!m_file) {
        const zip_error_t* error = zip_get_error(m_lent.za);
        const int code = zip_error_code_zip(error);
        const int system = zip_error_code_system(error);
        // The destructor does not run when a constructor throws, so the directory goes back here,
        // after its codes are copied out and its error is cleared for the next borrower.
        zip_error_clear(m_lent.za);
        m_handles.giveBack(m_lent);
        throwZipError(code, system, m_archivePath, m_entryName);
    }
}

ZipCryptoReader::~ZipCryptoReader() {
    // The file is closed first, because a directory given back may be lent to another thread at
    // once.
    if (m_file) zip_fclose(m_file);
    m_handles.giveBack(m_lent);
}

void ZipCryptoReader::fail() {
    const zip_error_t* error = zip_file_get_error(m_file);
    throwZipError(zip_error_code_zip(error), zip_error_code_system(error), m_archivePath,
                  m_entryName);
}

void ZipCryptoReader::read(unsigned char* buf, std::size_t want) {
    // zip_fread may return less than asked for; zero means the entry ended too early.
    while (want > 0) {
        const zip_int64_t got = zip_fread(m_file, buf, want);
        if (got < 0) fail();
        if (got == 0) throw CZipException(CZipException::badZipFile, m_entryName, 0);
        buf += got;
        want -= static_cast<std::size_t>(got);
    }
}

void ZipCryptoReader::finish() {
    unsigned char extra;
    const zip_int64_t got = zip_fread(m_file, &extra, 1);
    if (got < 0) fail();
    // A byte here means the entry holds more than the caller has read as its whole length.
    if (got > 0) throw CZipException(CZipException::badZipFile, m_entryName, 0);
}

}  // namespace zipkit
