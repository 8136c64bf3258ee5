// Entry times. An entry carries its time twice: as an MS-DOS date and time (local time, two-second
// steps, 1980-01-01 00:00:00 to 2107-12-31 23:59:58) and, from Unix systems, in an extended
// timestamp field (0x5455), whose unsigned 32-bit seconds reach from 1970 to 2106-02-07 06:28:15
// UTC. Each holds what it can; readers that know only one of them still get the nearest time.
#pragma once

#include <zip.h>

#include <cstdint>
#include <ctime>
#include <optional>

namespace zipkit {

// `t` held to the MS-DOS range in local time, as Info-ZIP zip does: earlier times become
// 1980-01-01 00:00:00, later ones 2107-12-31 23:59:58.
std::time_t clampToDosRange(std::time_t t);

// Gives entry `index` the modification time `mtime`: the MS-DOS fields clamped, and the extended
// timestamp when `mtime` fits its unsigned 32 bits. Before 1970 or after 2106 the field is left
// out rather than clamped, so that every reader falls back to the same MS-DOS time instead of
// some taking 1970 and others 1980. False when libzip refuses (its error is set in `za`).
bool setEntryTime(zip_t* za, zip_uint64_t index, std::time_t mtime);

// The modification time of an entry, read as Info-ZIP unzip reads it: the extended timestamp
// when there is one, as unsigned seconds; but one with the top bit set is believed only when the
// MS-DOS time lies past 2038-01-18 (Info-ZIP zip stores times before 1970 as negative numbers,
// which other readers take for dates near 2100). `dosTime` is the MS-DOS time as a time_t.
std::time_t entryModTime(std::time_t dosTime, std::optional<std::uint32_t> extended);

}  // namespace zipkit
