// A correction made to a finished archive. libzip sets the UTF-8 flag on every name that merely
// looks like UTF-8 (overlong forms, surrogates, code points past U+10FFFF), whatever it is told,
// and Python's zipfile then refuses the whole archive.
#pragma once

#include <set>
#include <string>

namespace zipkit {

// Clears the UTF-8 flag (bit 11) in the local and central headers of the entries named `names`
// (raw bytes) in the finished archive at `path`; entries without the flag are left alone. Only
// flag bytes change, so the archive stays whole at every step. Throws CFileException when the
// archive cannot be read or written, CZipException 215 when its directory does not parse.
void clearUtf8Flags(const std::string& path, const std::set<std::string>& names);

}  // namespace zipkit
