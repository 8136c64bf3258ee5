#include "zipkit/format/entry_names.h"

#include <algorithm>
#include <cstdlib>

#include "zipkit/format/name_charset.h"

namespace zipkit {

bool isStrictUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        char32_t code;
        char32_t lowest;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
            lowest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
            lowest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
            lowest = 0x10000;
        } else {
            return false;  // a continuation byte without a lead, or 0xF8 to 0xFF
        }
        if (s.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms would let one character hide behind several spellings.
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

namespace {

bool refusedAsUtf8(std::string_view s, bool nulIsSpace) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b == 0 && nulIsSpace) || b == '\t' || b == '\n' || b == '\r' ||
            (b >= 0x20 && b < 0x80))
            continue;
        const std::size_t following = (b & 0xE0) == 0xC0   ? 1
                                      : (b & 0xF0) == 0xE0 ? 2
                                      : (b & 0xF8) == 0xF0 ? 3
                                                           : 0;
        if (following == 0 || i + following >= s.size()) return true;
        for (std::size_t k = 1; k <= following; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return true;
        i += following;
    }
    return false;
}

}  // namespace

bool libzipRefusesAsUtf8(std::string_view name, std::string_view comment) {
    return refusedAsUtf8(name, true) || refusedAsUtf8(comment, false);
}

bool wantsUtf8Flag(std::string_view name) {
    bool ascii = true;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return false;
        if (b >= 0x80) ascii = false;
    }
    return !ascii && isStrictUtf8(name);
}

bool hostUsesBackslash(unsigned madeBy) {
    // 0 MS-DOS (FAT), 6 OS/2 HPFS, 10 Windows NTFS, 11 NTFS as Info-ZIP numbers it, 14 VFAT.
    switch (madeBy) {
        case 0:
        case 6:
        case 10:
        case 11:
        case 14:
            return true;
        default:
            return false;
    }
}

bool hostNamesAreBytes(unsigned madeBy) {
    // 3 Unix, 19 macOS (Darwin).
    return madeBy == 3 || madeBy == 19;
}

std::string userLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return {};
}

namespace {

struct LanguagePage {
    std::string_view language;
    unsigned codePage;
};

// Windows' OEM code page for each language whose page is not 437. Western European languages
// take 850, which holds the same accented letters as 437 at the same places and adds the ones 437
// lacks (ã, õ, ø, Á, ...). English stays on 437 everywhere, although a British Windows uses 850:
// English names rarely hold the letters where the two differ, and 437 is the safer guess for
// archives from anywhere else.
constexpr LanguagePage kLanguagePages[] = {
    {"ru", 866}, {"uk", 866}, {"be", 866},  {"bg", 866}, {"mk", 866}, {"kk", 866}, {"ky", 866},
    {"tt", 866}, {"tg", 866}, {"mn", 866},  {"sr", 855}, {"el", 737}, {"ja", 932}, {"ko", 949},
    {"zh", 936}, {"pl", 852}, {"cs", 852},  {"sk", 852}, {"hu", 852}, {"sl", 852}, {"hr", 852},
    {"bs", 852}, {"ro", 852}, {"sq", 852},  {"tr", 857}, {"he", 862}, {"lt", 775}, {"lv", 775},
    {"et", 775}, {"th", 874}, {"vi", 1258}, {"da", 850}, {"de", 850}, {"es", 850}, {"fi", 850},
    {"fr", 850}, {"it", 850}, {"nl", 850},  {"nb", 850}, {"nn", 850}, {"no", 850}, {"pt", 850},
    {"sv", 850}, {"ca", 850},
};

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

unsigned dosCodePageOfLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    const std::size_t languageEnd = std::min(locale.find_first_of("_.@"), locale.size());
    const std::string language = lowered(locale.substr(0, languageEnd));
    std::string territory;
    if (languageEnd < locale.size() && locale[languageEnd] == '_') {
        const std::string_view rest = locale.substr(languageEnd + 1);
        territory = lowered(rest.substr(0, std::min(rest.find_first_of(".@"), rest.size())));
    }
    const std::size_t at = locale.find('@');
    const std::string modifier =
        at == std::string_view::npos ? std::string() : lowered(locale.substr(at + 1));

    if (language == "zh" && (territory == "tw" || territory == "hk" || territory == "mo"))
        return 950;
    if (language == "sr" && modifier == "latin") return 852;
    for (const LanguagePage& entry : kLanguagePages)
        if (entry.language == language) return entry.codePage;
    return 437;
}

std::optional<std::string> decodeCleanly(std::string_view raw, unsigned codePage) {
    return decodeName(raw, "CP" + std::to_string(codePage));
}

}  // namespace zipkit
