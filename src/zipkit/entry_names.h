// How entry names are stored and read back. Linux names are bytes: a name that is strict UTF-8
// goes into the archive flagged as such (bit 11), any other name as its raw bytes without the
// flag, as Info-ZIP zip stores every name, so that no reader can refuse the archive for it and
// the bytes come back as they were.
#pragma once

#include <zip.h>

#include <string>
#include <string_view>

namespace zipkit {

// True when `s` is UTF-8 as RFC 3629 defines it: shortest forms only, no UTF-16 surrogates
// (U+D800 to U+DFFF), nothing above U+10FFFF, no sequence cut short or left unfinished.
bool isStrictUtf8(std::string_view s);

// True when the name is stored with the UTF-8 flag: strict UTF-8 that is not plain ASCII and
// holds no control character (0x00 to 0x1F, 0x7F). Plain ASCII needs no flag; everything else is
// raw bytes, which readers must not be told are UTF-8.
bool wantsUtf8Flag(std::string_view name);

// The encoding flag for zip_file_add: ZIP_FL_ENC_UTF_8 when wantsUtf8Flag, else ZIP_FL_ENC_GUESS,
// which takes any bytes (ZIP_FL_ENC_UTF_8 refuses names that are not UTF-8 or hold a control
// character, and ZIP_FL_ENC_CP437 refuses names that look like UTF-8).
zip_flags_t nameEncodingFlag(std::string_view name);

// True when libzip may flag the name as UTF-8 although wantsUtf8Flag says no: it flags every name
// that looks like UTF-8 to its loose test, overlong forms and surrogates included. Such names
// have their flags cleared once the archive is written (clearUtf8Flags).
bool libzipMayFlag(std::string_view name);

// True when names without the flag written by host system `madeBy` (the upper byte of "version
// made by") are in code page 437: MS-DOS, OS/2 and Windows. Other systems, Unix first of all,
// store the bytes their file system names files with.
bool hostNamesAreCp437(unsigned madeBy);

}  // namespace zipkit
