// What extraction allows, decided from an entry's header alone: where a stored name lands, which
// entries are skipped and with which line, which mode bits a file keeps, where a link may point.
// Nothing here touches the disk, so the rules can be read, and tested, apart from the I/O that
// carries them out (entry_extract.cpp, safe_folders.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zipkit/file_header.h"
#include "zipkit/fs/link_rules.h"

namespace zipkit {

// Why an entry is not extracted, as its report line says after "Skipped "NAME": ".
inline constexpr char kSkipOutside[] = "its path leads outside the target folder.";
inline constexpr char kSkipEmptyName[] = "its name is empty.";
inline constexpr char kSkipLinkTooLong[] = "its link target is too long.";
inline constexpr char kSkipLinkOutside[] = "its link target leads outside the target folder.";
// A name ending in a separator is a folder whatever its header says; data under such a name has
// no file to go to, and writing it under the folder's name would block every entry below it.
inline constexpr char kSkipFolderWithData[] = "it is a folder entry that holds data.";
std::string skipUnsupportedMethod(unsigned method);
// The first `count` of `parts` lead to a link or a file where a folder is needed.
std::string skipNotAFolder(const std::vector<std::string>& parts, std::size_t count);
// The line CZipArchive::GetSkippedEntries reports for `entryName` skipped for `reason`.
std::string skipLine(const std::string& entryName, const std::string& reason);
// The line for an entry whose stored name holds a NUL, which no file system takes: the text of an
// incorrect path, the NUL spelled "\x00" as every control character of a shown name is.
std::string incorrectPathLine(const std::string& entryName);

// The components of a stored name: split at "/", and at "\" when `backslashSeparates` (names
// from systems that use it; elsewhere it is a character like any other), empty and "." parts
// dropped, so an absolute name lands below the target folder too. nullopt when any part is "..":
// even one that stays inside could climb out through a link made by an earlier entry. A
// backslash that was the second byte of a double-byte character is no longer one here: legacy
// names are UTF-8 by now.
std::optional<std::vector<std::string>> pathComponents(const std::string& name,
                                                       bool backslashSeparates);

// `folder` followed by the first `count` of `parts`, for messages and the callback.
std::string joinPath(const std::string& folder, const std::vector<std::string>& parts,
                     std::size_t count);

// The permission bits an extracted file or folder gets. Set-user-ID, set-group-ID and sticky bits
// never survive: an archive must not hand out privileges. Without a stored Unix mode, the usual
// defaults, less the write bits when the DOS read-only attribute is set.
mode_t keptMode(const CZipFileHeader& info);

// Whether a link entry whose data is `size` bytes may be made at all.
inline bool linkTargetFits(std::uint64_t size) { return size <= kMaxLinkTarget; }
// Whether a link at `parts` below the target folder may point at `target`: only to somewhere
// inside it, judged as link_rules.h judges links when writing.
bool linkMayPoint(const std::string& target, const std::vector<std::string>& parts);

// What ExtractFile does with an entry, decided before anything is handed to the workers.
struct ExtractPlan {
    enum class Action {
        extract,  // make it at `parts` below the target folder
        skip,     // report `skipReason` instead
        // its stored name (no `newName` given) holds a NUL: report incorrectPathLine instead.
        // Cutting the name there, as other readers do, could land it on another entry's name.
        incorrectPath,
        nothing,  // a folder entry that names the target folder itself
    };
    Action action = Action::nothing;
    std::vector<std::string> parts;
    std::string skipReason;
};

// The plan for `info`, under `newName` when not null (the caller's own name, which may separate
// with either slash), keeping its folders when `fullPath`, else only its last component.
ExtractPlan planExtract(const CZipFileHeader& info, bool fullPath, const char* newName);

}  // namespace zipkit
