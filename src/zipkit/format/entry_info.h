// An entry's header as CZipArchive::GetFileInfo reports it, read from libzip's directory.
#pragma once

#include <zip.h>

#include <string>
#include <string_view>
#include <vector>

#include "zipkit/file_header.h"
#include "zipkit/format/name_charset.h"

namespace zipkit {

// The charsets of the archive's names without the UTF-8 flag, chosen once from all of them when
// the archive is opened (name_charset.h); `forced`, when not empty, is the user's charset for
// every such name. `locale` breaks ties. `unixBytes`: the Unix makers' names may be a UTF-8
// system's stray bytes (unixNamesAreBytes); they then stay bytes when any of the archive's Unix
// names is UTF-8, and take a charset only when they read clearly in it.
NameCharsets chooseNameCharsets(zip_t* za, const std::string& forced, std::string_view locale,
                                bool unixBytes);

// The same for a directory libzip reads in windows: the names that need a charset, gathered from
// each window in turn (by maker: DOS-like, Unix-like), then the choice made from all of them.
struct UnflaggedNames {
    std::vector<std::string> byMaker[2];
    bool unixUtf8 = false;  // a Unix maker wrote a non-ASCII name in UTF-8
};
void gatherUnflaggedNames(zip_t* za, UnflaggedNames& names);
NameCharsets chooseNameCharsets(const UnflaggedNames& names, const std::string& forced,
                                std::string_view locale, bool unixBytes);

// True when the archive's writer, by the "version made by" of its central records, is a Unix zip
// of version 3.0 or later (Info-ZIP's zip 3, this kit). On a UTF-8 system such a zip writes its
// names as UTF-8, and one that is not is an odd file name's bytes, which must come back as they
// were. Not every such zip is Unicode-aware, though: Info-ZIP zip 3.0 built without Unicode
// support, in a KOI8-R or CP866 locale, writes that locale's bytes and no Unicode Path field.
bool unixNamesAreBytes(const std::vector<std::uint16_t>& madeBy);

// Reads an entry's header as GetFileInfo reports it; false for an index out of range or a null
// `za`. Names without the UTF-8 flag are read in the charset `charsets` holds for their maker
// when they decode in it, else as the rule of old has it (entry_names.h). `storedWithNul`, when
// not null, is the entry's stored name, which holds a NUL where libzip's has a space: the name
// keeps the NUL, each part around it read as the name would be.
bool readEntryInfo(zip_t* za, int index, CZipFileHeader& info, const NameCharsets& charsets,
                   const std::string* storedWithNul = nullptr);

}  // namespace zipkit
