#include "zipkit/read/archive_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "zipkit/exceptions.h"
#include "zipkit/format/entry_info.h"
#include "zipkit/format/entry_names.h"
#include "zipkit/format/overlap_check.h"
#include "zipkit/format/zip_errors.h"

namespace zipkit {

namespace {

// libzip's directory over `view`; null when libzip refuses it, its error in `error` when given.
zip_t* openLibzip(const ArchiveBytes& view, int* error = nullptr) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = view.makeSource(&err);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    if (error) *error = src ? zip_error_code_zip(&err) : ZIP_ER_MEMORY;
    if (src && !za) zip_source_free(src);
    zip_error_fini(&err);
    return za;
}

}  // namespace

ArchiveReader::ArchiveReader(const std::string& path, const ActionNotifier& notifier,
                             const KitSettings& settings)
    : m_path(path), m_notifier(notifier), m_settings(settings) {
    checkTunables(m_settings.tunables);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) CFileException::ThrowErrno(errno, path);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        const int err = errno;
        const bool notFile = !S_ISREG(st.st_mode);
        ::close(fd);
        if (notFile) CFileException::ThrowErrno(S_ISDIR(st.st_mode) ? EISDIR : err, path);
        // libzip takes an empty file for an empty archive; for a user it is not a ZIP archive.
        throw CZipException(CZipException::badZipFile, path, 0);
    }
    // Every reader (libzip here, the overlap check, the extraction workers) reads this one
    // descriptor with pread, through one view: the very file opened here, whatever happens to the
    // path meanwhile.
    auto bytes = std::make_unique<ArchiveBytes>(fd);
    // A large directory is read a window at a time, the whole of a small one at once; either way
    // libzip is shown the directory of the last end record only (archive_bytes.h).
    auto adoptWindows = [&]() {
        std::optional<DirectoryWindows> windows =
            planDirectoryWindows(*bytes, m_settings.tunables.directoryWindow);
        if (!windows || !openInWindows(*bytes, *windows)) return false;
        m_windows = std::move(windows);
        m_count = m_windows->count;
        m_fd = fd;
        m_bytes = std::move(bytes);
        m_open = true;
        return true;
    };
    zip_t* za = nullptr;
    int error = 0;
    try {
        // Where libzip would choose among several end records, the repair takes the last whose
        // directory parses; where it finds none, the overlap check refuses any other.
        if (bytes->tailHoldsSeveralEnds()) bytes->repair();
        if (adoptWindows()) return;
        // A large directory that windows did not take as it is (junk after the end record, say)
        // is repaired before libzip would hold all of it: the repaired view's windows may.
        if (!bytes->repaired() && declaredEntries(*bytes) > m_settings.tunables.directoryWindow &&
            bytes->repair() && adoptWindows())
            return;
        za = openLibzip(*bytes, &error);
        if (!za && (error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS) && !bytes->repaired() &&
            bytes->repair()) {
            // Sloppy end records that other tools read past: the repaired view before giving up.
            if (adoptWindows()) return;
            za = openLibzip(*bytes, &error);
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (!za) {
        // Whatever libzip made of the masked end records (a directory not found, or several
        // disks for the 0xFFFF it finds there), the user needs to hear of the password.
        const bool encrypted = bytes->centralDirectoryEncrypted();
        ::close(fd);
        if (encrypted) throw CZipException(CZipException::badPassword, path, 0);
        throwZipError(error, 0, path);
    }
    // libzip reads past a count that wrapped at 65,536 where the directory's size covers every
    // record; the end record then counts fewer than libzip read, and only the repaired view's
    // end records describe the directory libzip read.
    const bool countWrapped = !bytes->repaired() && static_cast<std::uint64_t>(zip_get_num_entries(
                                                        za, 0)) != declaredEntries(*bytes);
    if (countWrapped || bytes->directoryRunsOn()) {
        // libzip trusts the end record's count; the entries past it would be silently missing.
        // Every reader must see the view libzip read, so a repair libzip refuses is dropped.
        const ArchiveBytes asStored = *bytes;
        zip_t* whole = nullptr;
        try {
            if (bytes->repair()) {
                if (adoptWindows()) {
                    zip_discard(za);
                    return;
                }
                int repairedError = 0;
                whole = openLibzip(*bytes, &repairedError);
            }
        } catch (...) {
            zip_discard(za);
            ::close(fd);
            throw;
        }
        if (whole) {
            zip_discard(za);
            za = whole;
        } else {
            *bytes = asStored;
        }
    }
    std::vector<std::uint64_t> dataOffsets;
    std::vector<std::uint16_t> flags;
    try {
        std::vector<std::uint16_t> madeBy;
        dataOffsets = OverlapCheck(*bytes).run(za, path, &flags, &madeBy, nullptr, &m_nulNames);
        m_nameCharsets = chooseNameCharsets(za, m_settings.namesCharset, userLocaleName(),
                                            unixNamesAreBytes(madeBy));
    } catch (...) {
        zip_discard(za);  // a refused archive leaves the object closed, as every failed Open does
        ::close(fd);
        throw;
    }
    m_za = za;
    m_count = static_cast<std::uint64_t>(std::max<zip_int64_t>(zip_get_num_entries(za, 0), 0));
    m_open = true;
    m_fd = fd;
    m_bytes = std::move(bytes);
    m_dataOffsets = std::move(dataOffsets);
    m_flags = std::move(flags);
    m_localsRead = true;
}

bool ArchiveReader::openInWindows(const ArchiveBytes& bytes, const DirectoryWindows& windows) {
    // Front to back, as writers write, each span follows the last and none needs keeping; records
    // in another order are read once more, every span kept (16 bytes an entry) and checked
    // sorted.
    switch (readWindows(bytes, windows, false)) {
        case WindowsRead::fit:
            return true;
        case WindowsRead::outOfOrder:
            return readWindows(bytes, windows, true) == WindowsRead::fit;
        case WindowsRead::misfit:
            break;
    }
    return false;
}

ArchiveReader::WindowsRead ArchiveReader::readWindows(const ArchiveBytes& bytes,
                                                      const DirectoryWindows& windows,
                                                      bool sorted) {
    UnflaggedNames names;
    bool unixBytes = false;
    std::vector<std::uint16_t> madeBy;
    std::vector<OverlapCheck::Span> spans;
    std::vector<OverlapCheck::Span> all;  // when `sorted`
    if (sorted) all.reserve(static_cast<std::size_t>(windows.count));
    std::uint64_t lastEnd = 0;  // where the span before the one at hand ends
    std::map<std::uint64_t, std::string> nulNames;
    m_nulNames.clear();
    for (std::size_t w = 0; w < windows.starts.size(); ++w) {
        const ArchiveBytes view = windows.viewOf(bytes, w);
        zip_t* za = openLibzip(view);
        if (!za) return WindowsRead::misfit;
        // The view's only end record is the window's own, so the records the check matches
        // libzip's entries with, name and compressed size, are the ones walked for the window.
        bool fits = zip_get_num_entries(za, 0) == static_cast<zip_int64_t>(windows.countOf(w));
        try {
            if (fits) OverlapCheck(view).run(za, m_path, nullptr, &madeBy, &spans, &nulNames);
        } catch (const CZipException&) {
            fits = false;
        } catch (...) {
            zip_discard(za);
            throw;
        }
        bool inOrder = true;
        if (fits && sorted) all.insert(all.end(), spans.begin(), spans.end());
        for (const OverlapCheck::Span& span : spans) {
            inOrder = inOrder && span.begin >= lastEnd;
            lastEnd = span.end;
        }
        if (fits) {
            for (auto& [index, name] : nulNames)
                m_nulNames.emplace(windows.firstOf(w) + index, std::move(name));
            unixBytes = unixBytes || unixNamesAreBytes(madeBy);
            if (m_settings.namesCharset.empty()) gatherUnflaggedNames(za, names);
        }
        zip_discard(za);
        if (!fits) return WindowsRead::misfit;
        if (!inOrder && !sorted) return WindowsRead::outOfOrder;
    }
    if (sorted) {
        // No two entries share stored bytes.
        std::sort(all.begin(), all.end(),
                  [](const OverlapCheck::Span& a, const OverlapCheck::Span& b) {
                      return a.begin < b.begin;
                  });
        lastEnd = 0;
        for (const OverlapCheck::Span& span : all) {
            if (span.begin < lastEnd) return WindowsRead::misfit;
            lastEnd = span.end;
        }
    }
    // None reaches into the directory.
    if (lastEnd > windows.offset) return WindowsRead::misfit;
    m_nameCharsets =
        chooseNameCharsets(names, m_settings.namesCharset, userLocaleName(), unixBytes);
    return WindowsRead::fit;
}

bool ArchiveReader::holdWindowOf(std::uint64_t index) const {
    if (!m_windows) return m_za != nullptr;
    const std::size_t w = m_windows->windowOf(index);
    if (m_za && w == m_window) return true;
    if (m_za) zip_discard(m_za);
    m_za = nullptr;
    m_dataOffsets = {};
    m_flags = {};
    m_localsRead = false;
    zip_t* za = openLibzip(m_windows->viewOf(*m_bytes, w));
    if (!za) return false;
    m_za = za;
    m_window = w;
    m_first = m_windows->firstOf(w);
    return true;
}

bool ArchiveReader::readLocalHeaders() {
    if (m_localsRead) return true;
    // Read again for each window extracted from: a listing of the entries alone needs none.
    try {
        m_dataOffsets =
            OverlapCheck(m_windows->viewOf(*m_bytes, m_window)).run(m_za, m_path, &m_flags);
    } catch (const CZipException&) {
        return false;  // the bytes changed since the archive was opened
    }
    m_localsRead = true;
    return true;
}

ArchiveReader::~ArchiveReader() { close(false); }

void ArchiveReader::requireOpen() const {
    if (!m_open) throw CZipException(CZipException::internalError, m_path, 0);
}

WorkPool& ArchiveReader::workers() {
    if (!m_pool) m_pool = std::make_unique<WorkPool>();
    return *m_pool;
}

int ArchiveReader::count() const { return m_open ? static_cast<int>(m_count) : 0; }

bool ArchiveReader::info(CZipFileHeader& info, int index) const {
    if (!m_open || index < 0 || static_cast<std::uint64_t>(index) >= m_count) return false;
    if (!holdWindowOf(static_cast<std::uint64_t>(index))) return false;
    const auto nul = m_nulNames.find(static_cast<std::uint64_t>(index));
    return readEntryInfo(m_za, static_cast<int>(static_cast<std::uint64_t>(index) - m_first), info,
                         m_nameCharsets, nul == m_nulNames.end() ? nullptr : &nul->second);
}

void ArchiveReader::finishExtracting() {
    if (!m_extractor) return;
    std::vector<std::pair<int, std::string>> lines;
    auto merge = [&] {
        // Workers add their lines as entries end; the report lists them in the entries' order.
        if (lines.empty()) return;
        std::vector<std::pair<int, std::string>> all;
        for (std::size_t i = 0; i < m_skipped.size(); ++i)
            all.emplace_back(m_skippedIndex[i], std::move(m_skipped[i]));
        for (auto& l : lines) all.push_back(std::move(l));
        std::stable_sort(all.begin(), all.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        m_skipped.clear();
        m_skippedIndex.clear();
        for (auto& [index, line] : all) {
            m_skippedIndex.push_back(index);
            m_skipped.push_back(std::move(line));
        }
    };
    try {
        m_extractor->finish(lines);
    } catch (...) {
        merge();
        throw;
    }
    merge();
}

void ArchiveReader::close(bool finish) {
    if (!m_open) return;
    std::exception_ptr pending;
    if (finish) {
        try {
            finishExtracting();
            m_folders.apply();
        } catch (...) {
            pending = std::current_exception();
        }
    }
    m_folders.clear();
    m_extractor.reset();
    m_zipHandles.reset();
    m_pool.reset();
    if (m_za) zip_discard(m_za);
    m_za = nullptr;
    m_open = false;
    m_windows.reset();
    m_bytes.reset();
    m_dataOffsets = {};
    m_flags = {};
    m_nulNames.clear();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (pending) std::rethrow_exception(pending);
}

}  // namespace zipkit
