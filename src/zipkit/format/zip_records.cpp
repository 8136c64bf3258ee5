#include "zipkit/format/zip_records.h"

#include "zipkit/format/zip_format.h"

namespace zipkit::format {

namespace {

// Made on Unix (3) by a writer of version 6.3: the external attributes hold a Unix mode.
constexpr std::uint16_t kMadeBy = (3 << 8) | 63;
constexpr std::uint16_t kZip64Id = 0x0001;
constexpr std::uint16_t kExtendedTimeId = 0x5455;
constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;
constexpr std::uint16_t kSaturated16 = 0xFFFF;

void put16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}
void put64(std::vector<unsigned char>& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}
void putBytes(std::vector<unsigned char>& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

std::uint32_t clamp32(std::uint64_t v, bool saturate) {
    return saturate ? kSaturated32 : static_cast<std::uint32_t>(v);
}

bool over32(std::uint64_t v, Zip64 zip64) { return zip64 == Zip64::always || v >= kSaturated32; }

// The version a reader needs: 4.5 for Zip64, 2.0 for Deflate and folders, else 1.0.
std::uint16_t neededVersion(const EntryFields& e, bool zip64) {
    if (zip64) return 45;
    if (e.method == 8 || (!e.name.empty() && e.name.back() == '/')) return 20;
    return 10;
}

void putTimeExtra(std::vector<unsigned char>& out, const EntryFields& e) {
    if (!e.unixTime) return;
    put16(out, kExtendedTimeId);
    put16(out, 5);
    out.push_back(0x01);  // the modification time only
    put32(out, *e.unixTime);
}

std::uint16_t timeExtraLength(const EntryFields& e) { return e.unixTime ? 9 : 0; }

}  // namespace

bool sizesNeedZip64(std::uint64_t compSize, std::uint64_t size, Zip64 zip64) {
    return over32(compSize, zip64) || over32(size, zip64);
}

void appendLocalHeader(std::vector<unsigned char>& out, const EntryFields& e) {
    const bool zip64 = e.zip64Local;
    put32(out, kLocalSig);
    put16(out, neededVersion(e, zip64));
    put16(out, e.flags);
    put16(out, e.method);
    put32(out, e.dosTime);
    put32(out, e.crc);
    put32(out, clamp32(e.compSize, zip64));
    put32(out, clamp32(e.size, zip64));
    put16(out, static_cast<std::uint16_t>(e.name.size()));
    put16(out, static_cast<std::uint16_t>((zip64 ? 20 : 0) + timeExtraLength(e)));
    putBytes(out, e.name);
    if (zip64) {
        put16(out, kZip64Id);
        put16(out, 16);
        put64(out, e.size);
        put64(out, e.compSize);
    }
    putTimeExtra(out, e);
}

void appendCentralRecord(std::vector<unsigned char>& out, const EntryFields& e, Zip64 zip64) {
    // Only the values that do not fit go into the Zip64 field, in the order the format gives.
    const bool bigSize = over32(e.size, zip64);
    const bool bigComp = over32(e.compSize, zip64);
    const bool bigOffset = over32(e.localOffset, zip64);
    const std::uint16_t zip64Length = 8 * (bigSize + bigComp + bigOffset);
    put32(out, kCentralSig);
    put16(out, kMadeBy);
    put16(out, neededVersion(e, zip64Length != 0 || e.zip64Local));
    put16(out, e.flags);
    put16(out, e.method);
    put32(out, e.dosTime);
    put32(out, e.crc);
    put32(out, clamp32(e.compSize, bigComp));
    put32(out, clamp32(e.size, bigSize));
    put16(out, static_cast<std::uint16_t>(e.name.size()));
    put16(out,
          static_cast<std::uint16_t>((zip64Length ? 4 + zip64Length : 0) + timeExtraLength(e)));
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, e.external);
    put32(out, clamp32(e.localOffset, bigOffset));
    putBytes(out, e.name);
    if (zip64Length != 0) {
        put16(out, kZip64Id);
        put16(out, zip64Length);
        if (bigSize) put64(out, e.size);
        if (bigComp) put64(out, e.compSize);
        if (bigOffset) put64(out, e.localOffset);
    }
    putTimeExtra(out, e);
}

namespace {

// `end64`: where the Zip64 end record lands, when one is written.
void appendEndRecordsAt(std::vector<unsigned char>& out, std::uint64_t count, std::uint64_t size,
                        std::uint64_t offset, Zip64 zip64, std::uint64_t end64) {
    const bool bigCount = zip64 == Zip64::always || count >= kSaturated16;
    const bool bigSize = over32(size, zip64);
    const bool bigOffset = over32(offset, zip64);
    if (bigCount || bigSize || bigOffset) {
        put32(out, kZip64EocdSig);
        put64(out, kZip64EocdSize - 12);
        put16(out, kMadeBy);
        put16(out, 45);
        put32(out, 0);  // this disk
        put32(out, 0);  // the directory's disk
        put64(out, count);
        put64(out, count);
        put64(out, size);
        put64(out, offset);
        put32(out, kZip64LocatorSig);
        put32(out, 0);
        put64(out, end64);
        put32(out, 1);  // disks in all
    }
    put32(out, kEocdSig);
    put16(out, 0);
    put16(out, 0);
    const std::uint16_t count16 = bigCount ? kSaturated16 : static_cast<std::uint16_t>(count);
    put16(out, count16);
    put16(out, count16);
    put32(out, clamp32(size, bigSize));
    put32(out, clamp32(offset, bigOffset));
    put16(out, 0);  // comment
}

}  // namespace

void appendEndRecords(std::vector<unsigned char>& out, std::uint64_t count, std::uint64_t size,
                      std::uint64_t offset, Zip64 zip64) {
    appendEndRecordsAt(out, count, size, offset, zip64, offset + size);
}

void appendSealedEndRecords(std::vector<unsigned char>& out, std::uint64_t at, std::uint64_t count,
                            std::uint64_t size, std::uint64_t offset) {
    out.resize(out.size() + kLibzipTail, 0);
    appendEndRecordsAt(out, count, size, offset, Zip64::whereNeeded, at + kLibzipTail);
}

}  // namespace zipkit::format
