// The records an archive is written with: local headers, central directory records and the end
// records, Zip64 where a count, size or offset does not fit the classic fields. Pure byte
// building; where the bytes go is ArchiveOut's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zipkit::format {

// What one entry's records say about it.
struct EntryFields {
    std::string_view name;      // raw bytes, "/"-separated, a folder's ending in "/"
    std::uint16_t flags = 0;    // general purpose bits (bit 11: the name is UTF-8)
    std::uint16_t method = 0;   // 0 stored, 8 Deflate
    std::uint32_t dosTime = 0;  // MS-DOS time in the low half, date in the high half
    std::uint32_t crc = 0;
    std::uint64_t compSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localOffset = 0;
    std::uint32_t external = 0;  // unix mode << 16 | MS-DOS attribute bits
    // Seconds since 1970 UTC for the extended timestamp field, when the time fits it.
    std::optional<std::uint32_t> unixTime;
    // The local header carries a Zip64 field with both sizes, so a size past 4 GiB can be
    // written into it once known.
    bool zip64Local = false;
};

// Where records take their Zip64 form: only where a value does not fit, or everywhere (for tests
// of readers, on archives of a few kilobytes).
enum class Zip64 { whereNeeded, always };

// The local header of `e`. Its length depends only on the name, `zip64Local` and whether
// `unixTime` is set, so a header can be written again in place once its sizes are known.
void appendLocalHeader(std::vector<unsigned char>& out, const EntryFields& e);
// The central directory record of `e`, with a Zip64 field for the values that need one.
void appendCentralRecord(std::vector<unsigned char>& out, const EntryFields& e,
                         Zip64 zip64 = Zip64::whereNeeded);
// The end of the archive for a directory of `count` records, `size` bytes long at `offset`:
// the Zip64 end record and its locator when a value needs them, then the classic end record.
void appendEndRecords(std::vector<unsigned char>& out, std::uint64_t count, std::uint64_t size,
                      std::uint64_t offset, Zip64 zip64 = Zip64::whereNeeded);

// How many bytes of an archive's tail libzip searches for end records (the longest comment, the
// end record and a Zip64 locator), and picks among all it finds there by a guess of its own.
inline constexpr std::size_t kLibzipTail = 0xFFFF + 22 + 20;
// End records for a view shown to libzip, after kLibzipTail zero bytes, so that the only end
// record libzip finds is this one: whatever the directory's last records, their comments or an
// entry's data hold, libzip reads the directory these describe. `at` is where `out`'s end lies in
// the view (the Zip64 locator names the view offset of its record).
void appendSealedEndRecords(std::vector<unsigned char>& out, std::uint64_t at, std::uint64_t count,
                            std::uint64_t size, std::uint64_t offset);

// True when the sizes of `e` need the local header's Zip64 field.
bool sizesNeedZip64(std::uint64_t compSize, std::uint64_t size, Zip64 zip64 = Zip64::whereNeeded);

}  // namespace zipkit::format
