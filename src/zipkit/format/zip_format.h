// The format's record signatures, fixed sizes and fields, and little-endian reads, for the parts of
// the kit that look at an archive's bytes themselves (the view, the overlap check, the records
// the writer makes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zipkit::format {

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEocdSig = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::uint32_t kZip64EocdSig = 0x06064b50;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEocdSize = 22;
constexpr std::size_t kZip64EocdSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kMaxComment = 0xFFFF;

inline std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(le16(p)) | (static_cast<std::uint32_t>(le16(p + 2)) << 16);
}
inline std::uint64_t le64(const unsigned char* p) {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// The central directory as an end record, or a Zip64 end record, describes it.
struct DirectoryLocation {
    std::uint64_t count;
    std::uint64_t size;
    std::uint64_t offset;
};
inline DirectoryLocation directoryOfEnd(const unsigned char* eocd) {
    return {le16(eocd + 10), le32(eocd + 12), le32(eocd + 16)};
}
inline DirectoryLocation directoryOfZip64End(const unsigned char* record) {
    return {le64(record + 32), le64(record + 40), le64(record + 48)};
}
// Whether a classic end record and its Zip64 record describe one directory: each classic value
// is the Zip64 one or its saturated placeholder (a count may also have wrapped at 16 bits, as
// sloppy writers leave it). Readers that take one record and readers that take the other would
// otherwise see different entries.
inline bool endRecordsAgree(const DirectoryLocation& classic, const DirectoryLocation& wide) {
    return (classic.count == 0xFFFF || classic.count == (wide.count & 0xFFFF)) &&
           (classic.size == 0xFFFFFFFF || classic.size == wide.size) &&
           (classic.offset == 0xFFFFFFFF || classic.offset == wide.offset);
}
// Where a Zip64 locator says its end record is.
inline std::uint64_t zip64EndOffset(const unsigned char* locator) { return le64(locator + 8); }

// One central-directory record; the caller has checked that totalSize() bytes are there.
struct CentralRecord {
    const unsigned char* h;

    std::uint16_t flags() const { return le16(h + 8); }
    std::uint32_t compSize32() const { return le32(h + 20); }
    std::uint32_t uncompSize32() const { return le32(h + 24); }
    std::size_t nameLength() const { return le16(h + 28); }
    std::size_t extraLength() const { return le16(h + 30); }
    std::size_t commentLength() const { return le16(h + 32); }
    std::uint32_t localOffset32() const { return le32(h + 42); }
    const unsigned char* name() const { return h + kCentralSize; }
    const unsigned char* extra() const { return name() + nameLength(); }
    std::size_t totalSize() const {
        return kCentralSize + nameLength() + extraLength() + commentLength();
    }
};

// How many bytes of an extra field of `len` bytes are whole fields, each a header and as much data
// as it claims. Writers that align data pad the field with a few bytes after its last field.
inline std::size_t wholeExtraFields(const unsigned char* extra, std::size_t len) {
    std::size_t x = 0;
    while (x + 4 <= len && x + 4 + le16(extra + x + 2) <= len) x += 4 + le16(extra + x + 2);
    return x;
}

// A central record's sizes and local header offset with its Zip64 extended information applied:
// the field holds only the values whose 32-bit field is saturated, in this order. `complete` is
// false when a saturated value is missing from it (what is there is still applied).
struct CentralSizes {
    std::uint64_t uncompSize;
    std::uint64_t compSize;
    std::uint64_t localOffset;
    bool complete;
};
inline CentralSizes centralSizes(const CentralRecord& r) {
    CentralSizes out{r.uncompSize32(), r.compSize32(), r.localOffset32(), true};
    const bool wanted[3] = {out.uncompSize == 0xFFFFFFFF, out.compSize == 0xFFFFFFFF,
                            out.localOffset == 0xFFFFFFFF};
    if (!wanted[0] && !wanted[1] && !wanted[2]) return out;
    const unsigned char* extra = r.extra();
    const std::size_t extraLen = r.extraLength();
    for (std::size_t x = 0; x + 4 <= extraLen;) {
        const std::size_t id = le16(extra + x), len = le16(extra + x + 2);
        if (x + 4 + len > extraLen) break;
        if (id == 0x0001) {
            const unsigned char* f = extra + x + 4;
            std::size_t left = len;
            std::uint64_t* fields[3] = {&out.uncompSize, &out.compSize, &out.localOffset};
            for (int i = 0; i < 3; ++i) {
                if (!wanted[i]) continue;
                if (left < 8) {
                    out.complete = false;
                    break;
                }
                *fields[i] = le64(f);
                f += 8;
                left -= 8;
            }
            return out;
        }
        x += 4 + len;
    }
    out.complete = false;
    return out;
}

}  // namespace zipkit::format
