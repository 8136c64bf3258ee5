// The charset of the names an archive stores without the UTF-8 flag. Windows' compressed folders
// write them in the OEM code page of the Windows that made the archive, old Unix zips in the
// charset of their user's locale; neither says which. The names of one archive were written by
// one system, so one charset is chosen for all of them, from the charsets their maker's system
// used, by how well all the names read together (name_score.h); the user's locale only breaks
// ties. A user who knows better names the charset (KitSettings::namesCharset).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zipkit {

// The two kinds of makers of names without the UTF-8 flag: the systems whose names were in a
// DOS code page (MS-DOS, OS/2, Windows, and every system that is not Unix), and Unix and macOS,
// whose names were the bytes of the locale's charset.
enum class NameMaker { dosLike, unixLike };

NameMaker nameMakerOf(unsigned madeBy);

// The charsets of one archive's names, for each kind of maker: empty when no charset read them
// plausibly, so those names keep the rule of old: for DOS makers the DOS code page of the user's
// language (`dosFallback`, empty for 437) when the name decodes in it, else code page 437; for
// Unix makers the bytes.
// `forced` when the user named the charset: then it applies to every unflagged name that is not
// plain ASCII, UTF-8 or not.
struct NameCharsets {
    std::string dosLike;
    std::string unixLike;
    std::string dosFallback;
    bool forced = false;

    const std::string& of(NameMaker maker) const {
        return maker == NameMaker::dosLike ? dosLike : unixLike;
    }
};

// `raw` converted from `charset` (a name iconv knows, or CP720, which it does not) to UTF-8 when
// every byte converts and the result holds no control character (C0, DEL or C1).
std::optional<std::string> decodeName(std::string_view raw, std::string_view charset);

// True when decodeName can convert from `charset`.
bool isKnownCharset(std::string_view charset);

// The charset that Unix systems of this locale's language ("ru_RU.UTF-8") used before UTF-8:
// the locale's own codeset when it names one that is not UTF-8, else the usual one of the
// language; empty when unknown.
std::string unixCharsetOfLocale(std::string_view locale);

// How sure a choice must be. `usual` for names that can only be in some charset; `clear` for
// names that may as well be a UTF-8 system's stray bytes, which must then read as several letters
// of one language before a charset is taken for them.
enum class NameEvidence { usual, clear };

// The names a choice reads at most: a huge archive's choice costs no more than a large one's.
inline constexpr std::size_t kMostNamesScored = 4000;

// Chooses the charset of `names` (raw bytes, the names of one archive from makers of kind
// `maker` that need one) from that maker's candidates: every name must decode in it, and its
// decodings must score best and well enough per byte to be plausible; the charset the user's
// `locale` suggests wins a tie. Empty when no candidate is plausible. Reads the first
// kMostNamesScored names.
std::string chooseNameCharset(const std::vector<std::string>& names, NameMaker maker,
                              std::string_view locale, NameEvidence evidence = NameEvidence::usual);

}  // namespace zipkit
