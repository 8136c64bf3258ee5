#include "zipkit/format/entry_info.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "zipkit/format/entry_names.h"
#include "zipkit/format/entry_times.h"

namespace zipkit {

namespace {

constexpr std::uint16_t kExtendedTimestampId = 0x5455;
constexpr std::uint16_t kNtfsTimeId = 0x000A;
constexpr unsigned kDarwin = 19;

std::uint32_t readLe32(const zip_uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The seconds of an extended-timestamp field, when it carries a modification time.
std::optional<std::uint32_t> extendedMtime(zip_t* za, zip_uint64_t index, zip_flags_t where) {
    zip_uint16_t len = 0;
    const zip_uint8_t* data =
        zip_file_extra_field_get_by_id(za, index, kExtendedTimestampId, 0, &len, where);
    if (!data || len < 5 || (data[0] & 0x01) == 0) return std::nullopt;
    return readLe32(data + 1);
}

// The NTFS time field's modification time, when there is one.
std::optional<zipkit::ExactTime> ntfsMtime(zip_t* za, zip_uint64_t index, zip_flags_t where) {
    zip_uint16_t len = 0;
    const zip_uint8_t* data =
        zip_file_extra_field_get_by_id(za, index, kNtfsTimeId, 0, &len, where);
    if (!data) return std::nullopt;
    return zipkit::ntfsModTime(data, len);
}

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// An unflagged name's raw bytes, when it is one that needs a charset: not plain ASCII, not
// flagged UTF-8 and not carried by a Unicode Path field (libzip gives those names as UTF-8 it
// knows, so they read alike raw and strict). Null for all other names.
const char* unflaggedName(zip_t* za, zip_uint64_t index) {
    const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    if (!raw) return nullptr;
    // libzip converts only names it does not know to be ASCII or UTF-8, and then from 437.
    const char* cp437 = zip_get_name(za, index, ZIP_FL_ENC_STRICT);
    return cp437 && std::strcmp(raw, cp437) != 0 ? raw : nullptr;
}

// The name as it was meant. Flagged UTF-8 (or plain ASCII) as it is; otherwise in the charset
// chosen for its maker's names when it decodes in it (a forced charset before a name's being
// UTF-8), else as UTF-8 when it is UTF-8, else as it was read before charsets were chosen: the
// bytes for Unix makers, the DOS code page of the user's language or else 437 for DOS ones.
std::string entryName(zip_t* za, zip_uint64_t index, unsigned madeBy,
                      const NameCharsets& charsets) {
    const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    if (!raw) return {};
    if (!unflaggedName(za, index)) return raw;
    // macOS keeps every name in UTF-8: one that is not is an odd file's bytes.
    if (!charsets.forced && madeBy == kDarwin) return raw;
    const NameMaker maker = nameMakerOf(madeBy);
    const std::string& charset = charsets.of(maker);
    if (!charsets.forced && zipkit::isStrictUtf8(raw)) return raw;
    if (!charset.empty()) {
        if (auto decoded = decodeName(raw, charset)) return std::move(*decoded);
    }
    if (maker == NameMaker::unixLike || zipkit::isStrictUtf8(raw)) return raw;
    if (!charsets.dosFallback.empty()) {
        if (auto decoded = decodeName(raw, charsets.dosFallback)) return std::move(*decoded);
    }
    return zip_get_name(za, index, ZIP_FL_ENC_STRICT);
}

bool endsInSeparator(const std::string& name, bool backslashSeparates) {
    return !name.empty() && (name.back() == '/' || (backslashSeparates && name.back() == '\\'));
}

}  // namespace

bool unixNamesAreBytes(const std::vector<std::uint16_t>& madeBy) {
    return std::any_of(madeBy.begin(), madeBy.end(), [](std::uint16_t version) {
        return hostNamesAreBytes(version >> 8) && (version & 0xFF) >= 30;
    });
}

void gatherUnflaggedNames(zip_t* za, UnflaggedNames& names) {
    const zip_int64_t count = za ? zip_get_num_entries(za, 0) : 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_uint8_t opsys = 0;
        zip_uint32_t attr = 0;
        zip_file_get_external_attributes(za, index, 0, &opsys, &attr);
        const NameMaker maker = nameMakerOf(opsys);
        const char* raw = unflaggedName(za, index);
        if (!raw || zipkit::isStrictUtf8(raw)) {
            // Flagged, carried by a Unicode Path field or UTF-8 as it is.
            const char* name = zip_get_name(za, index, ZIP_FL_ENC_RAW);
            if (maker == NameMaker::unixLike && name && !isAscii(name)) names.unixUtf8 = true;
            continue;
        }
        // Only the first names are scored: the rest of a huge archive's are not kept for it.
        std::vector<std::string>& kept = names.byMaker[static_cast<int>(maker)];
        if (opsys != kDarwin && kept.size() < kMostNamesScored) kept.emplace_back(raw);
    }
}

NameCharsets chooseNameCharsets(const UnflaggedNames& names, const std::string& forced,
                                std::string_view locale, bool unixBytes) {
    NameCharsets charsets;
    if (const unsigned page = dosCodePageOfLocale(locale); page != 437)
        charsets.dosFallback = "CP" + std::to_string(page);
    if (!forced.empty()) {
        charsets.dosLike = charsets.unixLike = forced;
        charsets.forced = true;
        return charsets;
    }
    charsets.dosLike = chooseNameCharset(names.byMaker[0], NameMaker::dosLike, locale);
    if (!unixBytes)
        charsets.unixLike = chooseNameCharset(names.byMaker[1], NameMaker::unixLike, locale);
    else if (!names.unixUtf8)
        charsets.unixLike =
            chooseNameCharset(names.byMaker[1], NameMaker::unixLike, locale, NameEvidence::clear);
    return charsets;
}

NameCharsets chooseNameCharsets(zip_t* za, const std::string& forced, std::string_view locale,
                                bool unixBytes) {
    UnflaggedNames names;
    if (forced.empty()) gatherUnflaggedNames(za, names);
    return chooseNameCharsets(names, forced, locale, unixBytes);
}

bool readEntryInfo(zip_t* za, int index, CZipFileHeader& info, const NameCharsets& charsets) {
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
    info.m_strName = entryName(za, i, opsys, charsets);
    info.m_uUncomprSize = st.size;
    info.m_uComprSize = st.comp_size;
    info.m_uMethod = st.comp_method;
    info.m_uCrc32 = st.crc;
    info.m_bEncrypted =
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    // libzip's numbers are those of the public header; any other is one the kit cannot decrypt.
    if (info.m_bEncrypted) {
        switch (st.encryption_method) {
            case ZIP_EM_TRAD_PKWARE:
            case ZIP_EM_AES_128:
            case ZIP_EM_AES_192:
            case ZIP_EM_AES_256:
                info.m_uEncryption = st.encryption_method;
                break;
            default:
                info.m_uEncryption = CZipFileHeader::kEncryptionUnknown;
        }
    }
    std::optional<std::uint32_t> extended = extendedMtime(za, i, ZIP_FL_CENTRAL);
    if (!extended) extended = extendedMtime(za, i, ZIP_FL_LOCAL);
    std::optional<zipkit::ExactTime> ntfs = ntfsMtime(za, i, ZIP_FL_CENTRAL);
    if (!ntfs) ntfs = ntfsMtime(za, i, ZIP_FL_LOCAL);
    const zipkit::ExactTime time = zipkit::entryExactTime(st.mtime, extended, ntfs);
    info.m_tModTime = time.seconds;
    info.m_uModTimeNanos = time.nanos;

    const std::uint32_t mode = attr >> 16;
    if (opsys == ZIP_OPSYS_UNIX && mode != 0) {
        info.m_uUnixMode = mode;
        if (S_ISDIR(mode)) info.m_uAttr |= 0x10;
        if ((mode & 0222) == 0) info.m_uAttr |= 0x01;
        if (!S_ISDIR(mode)) info.m_uAttr |= 0x20;
    } else {
        info.m_uAttr = attr & 0xFF;
    }
    // Whatever its method and sizes: the JDK's jar writes "META-INF/" deflated, two bytes of an
    // empty stream, with no folder bit; as a file it would stand where its entries' folder must.
    if (endsInSeparator(info.m_strName, zipkit::hostUsesBackslash(opsys))) info.m_uAttr |= 0x10;
    return true;
}

}  // namespace zipkit

bool CZipFileHeader::IsSymlink() const { return !IsDirectory() && S_ISLNK(m_uUnixMode); }
