// How entry names are stored and read back. Linux names are bytes: a name that is strict UTF-8
// goes into the archive flagged as such (bit 11), any other name as its raw bytes without the
// flag, as Info-ZIP zip stores every name, so that no reader can refuse the archive for it and
// the bytes come back as they were.
#pragma once

#include <optional>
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

// True when libzip (1.7) refuses the archive for a central record whose name and comment are
// stored under the UTF-8 flag: a control character other than tab, line feed and carriage
// return, or bytes that do not follow UTF-8's pattern of lead and continuation bytes. A NUL in
// the name counts for nothing there: libzip reads it as a space. Other readers take such records.
bool libzipRefusesAsUtf8(std::string_view name, std::string_view comment);

// True when host system `madeBy` (the upper byte of "version made by") separates a path's
// components with a backslash and names files in a DOS code page when not in UTF-8: MS-DOS,
// OS/2 and Windows. Everywhere else a backslash is an ordinary character of a name.
bool hostUsesBackslash(unsigned madeBy);

// True when host system `madeBy` stores the bytes its file system names files with: Unix and
// macOS. Such a name that is not UTF-8 is kept as it is, as Linux names are bytes.
bool hostNamesAreBytes(unsigned madeBy);

// The locale that decides the character type, read the way setlocale reads it: LC_ALL, LC_CTYPE,
// then LANG, the first set and not empty. Read from the environment itself, so that a locale that
// is not generated on this system still tells the user's language.
std::string userLocaleName();

// The DOS code page a Windows system of this locale's language ("ru_RU.UTF-8", "zh_TW.Big5",
// "sr_RS@latin") uses for its OEM code page, so the one most likely used for names without the
// UTF-8 flag by an archiver of that user; 437 for any other language and where in doubt.
unsigned dosCodePageOfLocale(std::string_view locale);

// `raw` converted from code page `codePage` to UTF-8 when it converts cleanly: iconv takes every
// byte and the result holds no control character (C0, DEL or C1). A name in some other code page
// usually fails one of the two.
std::optional<std::string> decodeCleanly(std::string_view raw, unsigned codePage);

}  // namespace zipkit
