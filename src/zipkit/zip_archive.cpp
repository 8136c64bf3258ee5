#include "zipkit/zip_archive.h"

#include "entry_names.h"
#include "entry_times.h"
#include "overlap_check.h"
#include "zip_archive_impl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>

namespace zipkit {

namespace {

constexpr std::uint16_t kExtendedTimestampId = 0x5455;

std::uint32_t readLe32(const zip_uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The seconds of an extended-timestamp field, when it carries a modification time.
std::optional<std::uint32_t> extendedMtime(zip_t* za, zip_uint64_t index, zip_flags_t where)
{
    zip_uint16_t len = 0;
    const zip_uint8_t* data = zip_file_extra_field_get_by_id(za, index, kExtendedTimestampId, 0, &len, where);
    if (!data || len < 5 || (data[0] & 0x01) == 0) return std::nullopt;
    return readLe32(data + 1);
}

// The name as it was meant. Flagged UTF-8 (or plain ASCII) as it is; otherwise a name from Unix
// or macOS as its own bytes; any other name as UTF-8 when it is UTF-8, else in the DOS code page
// of the user's language when it decodes cleanly in it, else in code page 437.
std::string entryName(zip_t* za, zip_uint64_t index, unsigned madeBy, unsigned legacyCodePage)
{
    const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    if (!raw) return {};
    // libzip converts only names it does not know to be ASCII or flagged UTF-8, and then from 437.
    const char* cp437 = zip_get_name(za, index, ZIP_FL_ENC_STRICT);
    if (!cp437 || std::strcmp(raw, cp437) == 0 || zipkit::hostNamesAreBytes(madeBy)) return raw;
    if (zipkit::isStrictUtf8(raw)) return raw;
    if (legacyCodePage != 437) {
        if (auto decoded = zipkit::decodeCleanly(raw, legacyCodePage)) return std::move(*decoded);
    }
    return cp437;
}

bool endsInSeparator(const std::string& name, bool backslashSeparates)
{
    return !name.empty() && (name.back() == '/' || (backslashSeparates && name.back() == '\\'));
}

} // namespace

bool readEntryInfo(zip_t* za, int index, CZipFileHeader& info, unsigned legacyCodePage)
{
    if (!za || index < 0 || index >= zip_get_num_entries(za, 0)) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_stat_index(za, i, ZIP_FL_ENC_GUESS, &st) != 0) return false;

    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    zip_file_get_external_attributes(za, i, 0, &opsys, &attr);

    info = CZipFileHeader{};
    info.m_uMadeBy = opsys;
    info.m_strName = entryName(za, i, opsys, legacyCodePage);
    info.m_uUncomprSize = st.size;
    info.m_uComprSize = st.comp_size;
    info.m_uMethod = st.comp_method;
    info.m_uCrc32 = st.crc;
    info.m_bEncrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    std::optional<std::uint32_t> extended = extendedMtime(za, i, ZIP_FL_CENTRAL);
    if (!extended) extended = extendedMtime(za, i, ZIP_FL_LOCAL);
    info.m_tModTime = zipkit::entryModTime(st.mtime, extended);

    const std::uint32_t mode = attr >> 16;
    if (opsys == ZIP_OPSYS_UNIX && mode != 0) {
        info.m_uUnixMode = mode;
        if (S_ISDIR(mode)) info.m_uAttr |= 0x10;
        if ((mode & 0222) == 0) info.m_uAttr |= 0x01;
        if (!S_ISDIR(mode)) info.m_uAttr |= 0x20;
    } else {
        info.m_uAttr = attr & 0xFF;
    }
    if (info.m_uComprSize == 0 && endsInSeparator(info.m_strName, zipkit::hostUsesBackslash(opsys))) info.m_uAttr |= 0x10;
    return true;
}

} // namespace zipkit

bool CZipFileHeader::IsSymlink() const { return !IsDirectory() && S_ISLNK(m_uUnixMode); }

void CZipArchive::Impl::requireReading() const
{
    if (!za || writing) throw CZipException(CZipException::internalError, path, 0);
}

void CZipArchive::Impl::requireWriting() const
{
    if (!za || !writing) throw CZipException(CZipException::internalError, path, 0);
}

CZipArchive::CZipArchive() : m_pImpl(std::make_unique<Impl>()) {}

CZipArchive::~CZipArchive() { Close(afAfterException); }

void CZipArchive::SetCallback(CZipActionCallback* pCallback, int iWhich)
{
    m_pImpl->callback = pCallback;
    m_pImpl->callbackMask = iWhich;
}

bool CZipArchive::IsClosed() const { return m_pImpl->za == nullptr; }

const std::string& CZipArchive::GetArchivePath() const { return m_pImpl->path; }

int CZipArchive::GetCount() const
{
    if (!m_pImpl->za) return 0;
    return static_cast<int>(zip_get_num_entries(m_pImpl->za, 0));
}

bool CZipArchive::GetFileInfo(CZipFileHeader& info, int index) const
{
    return zipkit::readEntryInfo(m_pImpl->za, index, info, m_pImpl->legacyCodePage);
}

const std::vector<std::string>& CZipArchive::GetSkippedEntries() const { return m_pImpl->skipped; }

void CZipArchive::Impl::finishExtracting()
{
    if (!extractor) return;
    std::vector<std::pair<int, std::string>> lines;
    auto merge = [&] {
        // Workers add their lines as entries end; the report lists them in the entries' order.
        if (lines.empty()) return;
        std::vector<std::pair<int, std::string>> all;
        for (std::size_t i = 0; i < skipped.size(); ++i) all.emplace_back(skippedIndex[i], std::move(skipped[i]));
        for (auto& l : lines) all.push_back(std::move(l));
        std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        skipped.clear();
        skippedIndex.clear();
        for (auto& [index, line] : all) {
            skippedIndex.push_back(index);
            skipped.push_back(std::move(line));
        }
    };
    try {
        extractor->finish(lines);
    } catch (...) {
        merge();
        throw;
    }
    merge();
}

void CZipArchive::SetRootPath(const std::string& root)
{
    std::string r = root;
    while (!r.empty() && (r.back() == '/' || r.back() == '\\')) r.pop_back();
    m_pImpl->root = r;
}

std::string CZipArchive::GetRootPath() const { return m_pImpl->root; }

void CZipArchive::Open(const std::string& path, int iMode, std::uint64_t uVolumeSize)
{
    Close(afAfterException);
    if (uVolumeSize != 0) throw CZipException(CZipException::noVolume, path, 0);
    Impl& d = *m_pImpl;
    CZipActionCallback* const callback = d.callback;
    const int mask = d.callbackMask;
    d = Impl();
    d.callback = callback;
    d.callbackMask = mask;
    d.path = path;
    d.legacyCodePage = zipkit::dosCodePageOfLocale(zipkit::userLocaleName());

    if (iMode == zipCreate) {
        openForWriting(path);
        return;
    }
    if (iMode != zipOpenReadOnly) throw CZipException(CZipException::internalError, path, 0);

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
    auto bytes = std::make_unique<zipkit::ArchiveBytes>(fd);
    auto openView = [&bytes](int& error) -> zip_t* {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* src = bytes->makeSource(&err);
        zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
        error = src ? zip_error_code_zip(&err) : ZIP_ER_MEMORY;
        if (src && !za) zip_source_free(src);
        zip_error_fini(&err);
        return za;
    };
    int error = 0;
    zip_t* za = openView(error);
    if (!za && (error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS)) {
        // Sloppy end records that other tools read past: try the repaired view before giving up.
        int repairedError = 0;
        if (bytes->repair()) za = openView(repairedError);
        if (!za && bytes->centralDirectoryEncrypted()) {
            ::close(fd);
            throw CZipException(CZipException::badPassword, path, 0);
        }
    }
    if (!za) {
        ::close(fd);
        zipkit::throwZipError(error, 0, path);
    }
    try {
        zipkit::OverlapCheck(*bytes).run(za, path);
    } catch (...) {
        zip_discard(za); // a refused archive leaves the object closed, as every failed Open does
        ::close(fd);
        throw;
    }
    d.za = za;
    d.readFd = fd;
    d.bytes = std::move(bytes);
}

void CZipArchive::Close(int iAfterException, bool /*bUpdateTimeStamp: archives are never touched on reading*/)
{
    Impl& d = *m_pImpl;
    if (!d.za) return;
    if (!d.writing) {
        std::exception_ptr pending;
        if (iAfterException == afNoException) {
            try {
                d.finishExtracting();
                d.folders.apply();
            } catch (...) {
                pending = std::current_exception();
            }
        }
        d.folders.clear();
        d.extractor.reset();
        d.pool.reset();
        zip_discard(d.za);
        d.za = nullptr;
        d.bytes.reset();
        if (d.readFd >= 0) ::close(d.readFd);
        d.readFd = -1;
        if (pending) std::rethrow_exception(pending);
        return;
    }
    if (iAfterException == afAfterException) {
        d.discardWriting();
        return;
    }
    d.finishWriting();
}
