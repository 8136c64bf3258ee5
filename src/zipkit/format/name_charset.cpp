#include "zipkit/format/name_charset.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "zipkit/format/entry_names.h"
#include "zipkit/format/name_score.h"

namespace zipkit {

namespace {

struct Candidate {
    const char* charset;
    NameScript script;
    // Used by few: it must read the names better than a common charset by more than a little.
    bool rare = false;
};

// The OEM code pages of Windows (and of DOS before it), most used first, then their neighbours
// that DOS systems of the same languages used.
constexpr Candidate kDosCandidates[] = {
    {"CP437", NameScript::latin},
    {"CP850", NameScript::latin},
    {"CP852", NameScript::latin},
    {"CP866", NameScript::cyrillic},
    {"CP857", NameScript::latin},
    {"CP737", NameScript::greek},
    {"CP862", NameScript::hebrew},
    {"CP720", NameScript::arabic},
    {"CP874", NameScript::thai},
    {"CP932", NameScript::japanese},
    {"CP936", NameScript::chineseSimplified},
    {"CP949", NameScript::korean},
    {"CP950", NameScript::chineseTraditional},
    {"CP1258", NameScript::latin},
    {"CP775", NameScript::latin, true},
    {"CP855", NameScript::cyrillic, true},
    {"CP1125", NameScript::cyrillic, true},
    {"CP869", NameScript::greek, true},
    {"CP864", NameScript::arabic, true},
    {"CP860", NameScript::latin, true},
    {"CP865", NameScript::latin, true},
};

// The charsets of Unix locales before UTF-8, most used first.
constexpr Candidate kUnixCandidates[] = {
    {"ISO-8859-1", NameScript::latin},
    {"ISO-8859-15", NameScript::latin},
    {"ISO-8859-2", NameScript::latin},
    {"KOI8-R", NameScript::cyrillic},
    {"KOI8-U", NameScript::cyrillic},
    {"CP1251", NameScript::cyrillic},
    // FreeBSD's ru_RU.CP866.
    {"CP866", NameScript::cyrillic, true},
    {"ISO-8859-5", NameScript::cyrillic, true},
    {"ISO-8859-7", NameScript::greek},
    {"ISO-8859-9", NameScript::latin},
    {"ISO-8859-8", NameScript::hebrew},
    {"ISO-8859-6", NameScript::arabic},
    {"CP1256", NameScript::arabic, true},
    {"TIS-620", NameScript::thai},
    {"EUC-JP", NameScript::japanese},
    {"SHIFT_JIS", NameScript::japanese},
    {"GB18030", NameScript::chineseSimplified},
    {"BIG5", NameScript::chineseTraditional},
    {"EUC-KR", NameScript::korean},
    {"ISO-8859-13", NameScript::latin, true},
    {"CP1250", NameScript::latin, true},
    {"CP1252", NameScript::latin, true},
    {"TCVN5712-1", NameScript::latin, true},
    {"VISCII", NameScript::latin, true},
};

// Code page 720, Windows' OEM code page for Arabic, from 0x80 on; 0 where it has no character.
// glibc's iconv lacks it.
constexpr char16_t kCp720[128] = {
    0,      0,      0x00E9, 0x00E2, 0,      0x00E0, 0,      0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0,      0,      0,      0,      0x0651, 0x0652, 0x00F4, 0x00A4, 0x0640, 0x00FB, 0x00F9,
    0x0621, 0x0622, 0x0623, 0x0624, 0x00A3, 0x0625, 0x0626, 0x0627, 0x0628, 0x0629, 0x062A, 0x062B,
    0x062C, 0x062D, 0x062E, 0x062F, 0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0636, 0x0637, 0x0638, 0x0639, 0x063A, 0x0641, 0x00B5, 0x0642, 0x0643, 0x0644, 0x0645, 0x0646,
    0x0647, 0x0648, 0x0649, 0x064A, 0x2261, 0x064B, 0x064C, 0x064D, 0x064E, 0x064F, 0x0650, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// What a rare candidate pays per byte that is not ASCII.
constexpr double kRarePerByte = 0.25;
// A decoding that scores less than this per byte that is not ASCII reads as nobody's names.
constexpr double kPlausiblePerByte = 1.0;
// What clear evidence takes: this many bytes that are not ASCII, each reading as a letter.
constexpr std::size_t kClearBytes = 4;
constexpr double kClearPerByte = 2.0;

bool isCp720(std::string_view charset) {
    return charset == "CP720" || charset == "cp720" || charset == "IBM720" || charset == "720";
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// True when the UTF-8 text `s` holds a C0 control, DEL or a C1 control (U+0080 to U+009F).
bool hasControl(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b == 0x7F) return true;
        if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0)
            return true;
    }
    return false;
}

std::optional<std::string> decodeCp720(std::string_view raw) {
    std::string out;
    for (char byte : raw) {
        const auto b = static_cast<unsigned char>(byte);
        const char32_t c = b < 0x80 ? b : kCp720[b - 0x80];
        if (c == 0) return std::nullopt;
        appendUtf8(out, c);
    }
    return out;
}

// One open converter to UTF-8, used for many names.
class Decoder {
  public:
    explicit Decoder(std::string_view charset)
        : m_cp720(isCp720(charset)),
          m_cd(m_cp720 ? kNone : iconv_open("UTF-8", std::string(charset).c_str())) {}
    ~Decoder() {
        if (m_cd != kNone) iconv_close(m_cd);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool known() const { return m_cp720 || m_cd != kNone; }

    std::optional<std::string> decode(std::string_view raw) {
        std::optional<std::string> out;
        if (m_cp720) {
            out = decodeCp720(raw);
        } else if (m_cd != kNone) {
            out = convert(raw);
        }
        if (out && hasControl(*out)) return std::nullopt;
        return out;
    }

  private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

    std::optional<std::string> convert(std::string_view raw) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // One byte gives at most one character of the Basic Multilingual Plane (3 bytes of
        // UTF-8), two bytes at most one of any plane (4 bytes); the reserve is for a character
        // held back by a combining code page (1258) until its end.
        std::string out(raw.size() * 3 + 8, '\0');
        std::string in(raw);
        char* inPtr = in.data();
        std::size_t inLeft = in.size();
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        std::size_t result = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (result != static_cast<std::size_t>(-1))
            result = iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft);
        if (result == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
        out.resize(out.size() - outLeft);
        return out;
    }

    const bool m_cp720;
    const iconv_t m_cd;
};

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct LanguageCharset {
    std::string_view language;
    const char* charset;
};

// The charset of each language's Unix locales before UTF-8 (glibc's SUPPORTED list).
constexpr LanguageCharset kUnixLanguages[] = {
    {"ru", "KOI8-R"},     {"uk", "KOI8-U"},     {"be", "CP1251"},      {"bg", "CP1251"},
    {"mk", "ISO-8859-5"}, {"sr", "ISO-8859-5"}, {"el", "ISO-8859-7"},  {"tr", "ISO-8859-9"},
    {"pl", "ISO-8859-2"}, {"cs", "ISO-8859-2"}, {"sk", "ISO-8859-2"},  {"hu", "ISO-8859-2"},
    {"sl", "ISO-8859-2"}, {"hr", "ISO-8859-2"}, {"ro", "ISO-8859-2"},  {"he", "ISO-8859-8"},
    {"ar", "ISO-8859-6"}, {"th", "TIS-620"},    {"ja", "EUC-JP"},      {"ko", "EUC-KR"},
    {"zh", "GB18030"},    {"vi", "TCVN5712-1"}, {"lt", "ISO-8859-13"}, {"lv", "ISO-8859-13"},
};

std::size_t nonAsciiBytes(const std::vector<std::string>& names) {
    std::size_t count = 0;
    for (const std::string& name : names)
        for (char c : name)
            if (static_cast<unsigned char>(c) >= 0x80) ++count;
    return count;
}

}  // namespace

NameMaker nameMakerOf(unsigned madeBy) {
    return hostNamesAreBytes(madeBy) ? NameMaker::unixLike : NameMaker::dosLike;
}

std::optional<std::string> decodeName(std::string_view raw, std::string_view charset) {
    return Decoder(charset).decode(raw);
}

bool isKnownCharset(std::string_view charset) {
    return !charset.empty() && Decoder(charset).known();
}

std::string unixCharsetOfLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    const std::size_t dot = locale.find('.');
    if (dot != std::string_view::npos) {
        const std::string_view rest = locale.substr(dot + 1);
        const std::string codeset = lowered(rest.substr(0, std::min(rest.find('@'), rest.size())));
        if (codeset != "utf-8" && codeset != "utf8" && isKnownCharset(codeset)) return codeset;
    }
    const std::string language =
        lowered(locale.substr(0, std::min(locale.find_first_of("_.@"), locale.size())));
    if (language == "zh") {
        const std::string whole = lowered(locale);
        if (whole.rfind("zh_tw", 0) == 0 || whole.rfind("zh_hk", 0) == 0) return "BIG5";
    }
    for (const LanguageCharset& entry : kUnixLanguages)
        if (entry.language == language) return entry.charset;
    return locale.empty() || language == "c" || language == "posix" ? "" : "ISO-8859-15";
}

std::string chooseNameCharset(const std::vector<std::string>& names, NameMaker maker,
                              std::string_view locale, NameEvidence evidence) {
    if (names.empty()) return {};
    const std::vector<std::string> scored(
        names.begin(),
        names.begin() + static_cast<std::ptrdiff_t>(std::min(names.size(), kMostNamesScored)));
    const std::size_t bytes = nonAsciiBytes(scored);
    if (bytes == 0 || (evidence == NameEvidence::clear && bytes < kClearBytes)) return {};
    const std::string preferred = maker == NameMaker::dosLike
                                      ? "CP" + std::to_string(dosCodePageOfLocale(locale))
                                      : unixCharsetOfLocale(locale);

    NameScorer scorer;
    std::string best;
    double bestScore = 0;
    const auto* begin =
        maker == NameMaker::dosLike ? std::begin(kDosCandidates) : std::begin(kUnixCandidates);
    const auto* end =
        maker == NameMaker::dosLike ? std::end(kDosCandidates) : std::end(kUnixCandidates);
    for (const Candidate* candidate = begin; candidate != end; ++candidate) {
        Decoder decoder(candidate->charset);
        std::vector<std::string> decoded;
        decoded.reserve(scored.size());
        for (const std::string& name : scored) {
            auto text = decoder.decode(name);
            if (!text) break;
            decoded.push_back(std::move(*text));
        }
        if (decoded.size() != scored.size()) continue;
        double score = scorer.score(decoded, candidate->script);
        if (candidate->rare) score -= kRarePerByte * static_cast<double>(bytes);
        // The locale only decides between decodings that score alike.
        if (lowered(preferred) == lowered(candidate->charset)) score += 1e-3;
        if (best.empty() || score > bestScore) {
            best = candidate->charset;
            bestScore = score;
        }
    }
    const double perByte = evidence == NameEvidence::clear ? kClearPerByte : kPlausiblePerByte;
    if (best.empty() || bestScore < perByte * static_cast<double>(bytes)) return {};
    return best;
}

}  // namespace zipkit
