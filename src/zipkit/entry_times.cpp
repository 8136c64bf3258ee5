#include "entry_times.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace zipkit {

namespace {

constexpr zip_uint16_t kExtendedTimestampId = 0x5455;
constexpr std::int64_t kLastExtended = 0xFFFFFFFF;

std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

}  // namespace

std::time_t clampToDosRange(std::time_t t) {
    // Worked out again only when TZ changes: mktime reads the zone file on every call, two file
    // system calls per entry on the thread that every entry passes through.
    thread_local std::optional<std::string> zone;
    thread_local std::time_t first = 0;
    thread_local std::time_t last = 0;
    const char* tz = std::getenv("TZ");
    if (!zone || *zone != (tz ? tz : "\n")) {
        zone = tz ? tz : "\n";  // no zone name holds a line break: it stands for "unset"
        first = localTime(1980, 1, 1, 0, 0, 0);
        last = localTime(2107, 12, 31, 23, 59, 58);
    }
    if (t < first) return first;
    if (t > last) return last;
    return t;
}

bool setEntryTime(zip_t* za, zip_uint64_t index, std::time_t mtime) {
    if (zip_file_set_mtime(za, index, clampToDosRange(mtime), 0) != 0) return false;
    if (mtime < 0 || static_cast<std::int64_t>(mtime) > kLastExtended) return true;
    const auto seconds = static_cast<std::uint32_t>(mtime);
    const zip_uint8_t stamp[5] = {
        0x01, static_cast<zip_uint8_t>(seconds), static_cast<zip_uint8_t>(seconds >> 8),
        static_cast<zip_uint8_t>(seconds >> 16), static_cast<zip_uint8_t>(seconds >> 24)};
    return zip_file_extra_field_set(za, index, kExtendedTimestampId, ZIP_EXTRA_FIELD_NEW, stamp,
                                    sizeof stamp, ZIP_FL_LOCAL | ZIP_FL_CENTRAL) == 0;
}

std::time_t entryModTime(std::time_t dosTime, std::optional<std::uint32_t> extended) {
    if (!extended) return dosTime;
    if ((*extended & 0x80000000u) != 0 && dosTime < localTime(2038, 1, 18, 0, 0, 0)) return dosTime;
    // An MS-DOS time past the field's last second means the field holds a value cut to 32 bits.
    if (static_cast<std::int64_t>(dosTime) > kLastExtended + 86400) return dosTime;
    return static_cast<std::time_t>(*extended);
}

}  // namespace zipkit
