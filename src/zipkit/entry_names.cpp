#include "entry_names.h"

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

bool wantsUtf8Flag(std::string_view name) {
    bool ascii = true;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return false;
        if (b >= 0x80) ascii = false;
    }
    return !ascii && isStrictUtf8(name);
}

zip_flags_t nameEncodingFlag(std::string_view name) {
    return wantsUtf8Flag(name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS;
}

bool libzipMayFlag(std::string_view name) {
    if (wantsUtf8Flag(name)) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

bool hostNamesAreCp437(unsigned madeBy) {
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

}  // namespace zipkit
