#include "zipkit/format/name_score.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

namespace zipkit {

namespace {

// The score of each kind of character, per character; a letter of a single-byte charset is
// worth about what a common ideograph of a double-byte one is, per byte.
constexpr double kLetter = 2.0;
constexpr double kLowerOrCaseless = 0.5;
constexpr double kUpperInside = -0.5;
constexpr double kCaseBreak = -5.0;
constexpr double kOutsideLanguage = -6.0;
constexpr double kForeign = -4.0;
constexpr double kSymbol = -4.0;
constexpr double kBox = -6.0;
constexpr double kPrivate = -10.0;
constexpr double kPunctuation = -1.0;
constexpr double kStrayMark = -4.0;
constexpr double kHalfwidthKana = -3.0;
constexpr double kCommonIdeograph = 4.6;
constexpr double kCommonSyllable = 5.0;
constexpr double kRareIdeograph = -1.0;
constexpr double kThaiOrder = -6.0;
constexpr double kFrequentLetter = 0.5;
constexpr double kRareLetter = -1.5;
constexpr double kMixedWord = -4.0;
constexpr double kGreekUnaccented = -4.0;
constexpr double kLoneTilde = -3.0;
constexpr double kMisplacedSigma = -4.0;
constexpr double kMisplacedFinal = -4.0;
constexpr double kFewVowels = -8.0;
// The share of vowels among Cyrillic letters below which text is not words: about 0.42 in
// Russian, Ukrainian and Bulgarian, 0.19 in letters drawn at random.
constexpr double kLeastVowels = 0.28;
constexpr std::u32string_view kCyrillicVowels = U"аеёиоуыэюяіїє";
constexpr double kNotASyllable = -5.0;
constexpr double kRareThai = -1.5;

// The non-ASCII letters of the languages written in Latin and Cyrillic letters, lower case. A
// decoding that needs letters from two of them is most likely a wrong one.
constexpr std::u32string_view kLatinLanguages[] = {
    U"äöüß",               // German
    U"àâæçéèêëîïôœùûüÿ",   // French
    U"áâãàçéêíóôõú",       // Portuguese
    U"áéíñóúü",            // Spanish
    U"àèéìíîòóùú",         // Italian
    U"àçèéíïòóúü",         // Catalan
    U"åäöæøéü",            // Scandinavian
    U"áðéíóúýþæö",         // Icelandic
    U"ąćęłńóśźż",          // Polish
    U"áčďéěíňóřšťúůýž",    // Czech
    U"áäčďéíĺľňóôŕšťúýž",  // Slovak
    U"áéíóöőúüű",          // Hungarian
    U"ăâîșțşţ",            // Romanian
    U"čćđšž",              // Croatian, Serbian, Slovene
    U"çğıöşüâîû",          // Turkish
    U"ąčęėįšųūž",          // Lithuanian
    U"āčēģīķļņšūž",        // Latvian
    U"äõöüšž",             // Estonian
    U"çë",                 // Albanian
    U"àáảãạăằắẳẵặâầấẩẫậđèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵ",  // Vietnamese
};
constexpr std::u32string_view kCyrillicLanguages[] = {
    U"абвгдежзийклмнопрстуфхцчшщъыьэюяё",  // Russian
    U"абвгдежзийклмнопрстуфхцчшщьюяєіїґ",  // Ukrainian
    U"абвгдежзйклмнопрстуфхцчшыьэюяёіў",   // Belarusian
    U"абвгдежзийклмнопрстуфхцчшщъьюя",     // Bulgarian
    U"абвгдђежзијклљмнњопрстћуфхцчџш",     // Serbian
    U"абвгдѓежзѕијклљмнњопрстќуфхцчџш",    // Macedonian
};
// The most and the least frequent letters of Russian text, which its neighbours share: a
// decoding in the wrong Cyrillic charset swaps the one for the other.
constexpr std::u32string_view kFrequentCyrillic = U"оеаинтсрвл";
constexpr std::u32string_view kRareCyrillic = U"жшюцщэфъ";

// Thai letters and signs that today's words seldom or never use.
constexpr std::u32string_view kRareThaiLetters = U"ฃฅฆฌฎฏฐฑฒณญฬฮษ";
constexpr std::u32string_view kArchaicThaiSigns = U"ฺ๎๏๚๛ํ";

// The vowels that carry a tone mark. A Vietnamese syllable has at most one.
bool isTonedVowel(char32_t c) {
    static constexpr std::u32string_view kToned = U"àáèéìíòóùúýãõĩũÀÁÈÉÌÍÒÓÙÚÝÃÕĨŨ";
    return (c >= 0x1EA0 && c <= 0x1EF9) || kToned.find(c) != std::u32string_view::npos;
}

bool isVietnameseOnly(char32_t c) {
    return (c >= 0x1EA0 && c <= 0x1EF9) || c == 0x1A0 || c == 0x1A1 || c == 0x1AF || c == 0x1B0 ||
           c == 0x128 || c == 0x129 || c == 0x168 || c == 0x169;
}

enum class Kind {
    ascii,
    latin,
    cyrillic,
    greek,
    hebrew,
    arabic,
    arabicForm,
    thai,
    thaiMark,
    mark,
    kana,
    halfwidthKana,
    han,
    hangul,
    punctuation,
    symbol,
    box,
    privateUse,
};

Kind kindOf(char32_t c) {
    if (c < 0x80) return Kind::ascii;
    if ((c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x1E00 && c <= 0x1EFF))
        return Kind::latin;
    if (c >= 0x300 && c <= 0x36F) return Kind::mark;
    if ((c >= 0x386 && c <= 0x3CE && c != 0x387) || c == 0x3D0) return Kind::greek;
    if ((c >= 0x400 && c <= 0x45F) || c == 0x490 || c == 0x491) return Kind::cyrillic;
    if (c >= 0x5D0 && c <= 0x5EA) return Kind::hebrew;
    if (c >= 0x5B0 && c <= 0x5C7) return Kind::mark;
    if ((c >= 0x621 && c <= 0x63A) || (c >= 0x641 && c <= 0x64A) || (c >= 0x660 && c <= 0x669))
        return Kind::arabic;
    if (c >= 0x64B && c <= 0x652) return Kind::mark;
    if ((c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC)) return Kind::arabicForm;
    if (c == 0xE31 || (c >= 0xE34 && c <= 0xE3A) || (c >= 0xE47 && c <= 0xE4E))
        return Kind::thaiMark;
    // Thai digits: Thai names write theirs as ASCII, and a wrong charset gives a row of them.
    if (c >= 0xE50 && c <= 0xE59) return Kind::punctuation;
    if (c >= 0xE01 && c <= 0xE5B) return Kind::thai;
    if ((c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC)
        return Kind::kana;
    if (c >= 0xFF61 && c <= 0xFF9F) return Kind::halfwidthKana;
    if ((c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)) return Kind::han;
    if (c >= 0xAC00 && c <= 0xD7A3) return Kind::hangul;
    if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xFFF0) return Kind::privateUse;
    if (c >= 0x2500 && c <= 0x259F) return Kind::box;
    // What people type into names besides letters: quotes, dashes, the ellipsis, guillemets,
    // the numero sign, ideographic punctuation and full-width forms.
    if (c == 0xAB || c == 0xBB || c == 0xB0 || (c >= 0x2010 && c <= 0x2027) || c == 0x2116 ||
        (c >= 0x3000 && c <= 0x303F) || c == 0x30FB || (c >= 0xFF01 && c <= 0xFF5E))
        return Kind::punctuation;
    return Kind::symbol;
}

// The script a letter kind belongs to; the kinds that are not letters answer their own script.
bool inScript(Kind kind, NameScript script) {
    switch (kind) {
        case Kind::latin:
            return script == NameScript::latin;
        case Kind::cyrillic:
            return script == NameScript::cyrillic;
        case Kind::greek:
            return script == NameScript::greek;
        case Kind::hebrew:
            return script == NameScript::hebrew;
        case Kind::arabic:
        case Kind::arabicForm:
            return script == NameScript::arabic;
        case Kind::thai:
        case Kind::thaiMark:
            return script == NameScript::thai;
        case Kind::kana:
            return script == NameScript::japanese;
        case Kind::han:
            return script == NameScript::japanese || script == NameScript::chineseSimplified ||
                   script == NameScript::chineseTraditional || script == NameScript::korean;
        case Kind::hangul:
            return script == NameScript::korean;
        default:
            return false;
    }
}

bool bicameral(NameScript script) {
    return script == NameScript::latin || script == NameScript::cyrillic ||
           script == NameScript::greek;
}

// The code points of a UTF-8 string that iconv wrote, so well-formed.
std::u32string codePoints(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += length;
    }
    return out;
}

// The lower case of a letter of the bicameral scripts, and whether it was upper case: the
// ranges of Latin, Greek and Cyrillic that pair the two cases by a fixed rule.
char32_t lowerOf(char32_t c, bool& upper) {
    upper = false;
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB) || (c >= 0x410 && c <= 0x42F)) {
        upper = true;
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {
        upper = true;
        return c + 0x50;
    }
    if (c >= 0x388 && c <= 0x38A) {
        upper = true;
        return c + 0x25;
    }
    if (c == 0x386) {
        upper = true;
        return 0x3AC;
    }
    if (c == 0x38C || c == 0x38E || c == 0x38F) {
        upper = true;
        return c == 0x38C ? 0x3CC : c + 0x3F;
    }
    if (c == 0x130) {  // İ
        upper = true;
        return 'i';
    }
    const bool pairedByOne = (c >= 0x100 && c <= 0x137 && c != 0x130 && c != 0x131) ||
                             (c >= 0x14A && c <= 0x177) || (c >= 0x1E00 && c <= 0x1EFF) ||
                             c == 0x490 || c == 0x1A0;
    if ((pairedByOne && c % 2 == 0) || c == 0x1AF) {
        upper = true;
        return c + 1;
    }
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && c % 2 == 1) {
        upper = true;
        return c + 1;
    }
    if (c == 0x218 || c == 0x21A) {  // Ș Ț
        upper = true;
        return c + 1;
    }
    return c;
}

bool isLetter(Kind kind, char32_t c) {
    if (kind == Kind::ascii) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return kind == Kind::latin || kind == Kind::cyrillic || kind == Kind::greek ||
           kind == Kind::hebrew || kind == Kind::arabic || kind == Kind::arabicForm ||
           kind == Kind::thai || kind == Kind::thaiMark || kind == Kind::mark;
}

// The fewest letters of `used` that a single language of the script lacks.
int outsideBestLanguage(const std::u32string& used, NameScript script) {
    const auto* begin =
        script == NameScript::latin ? std::begin(kLatinLanguages) : std::begin(kCyrillicLanguages);
    const auto* end =
        script == NameScript::latin ? std::end(kLatinLanguages) : std::end(kCyrillicLanguages);
    int best = INT_MAX;
    for (const auto* language = begin; language != end; ++language) {
        int outside = 0;
        for (char32_t c : used)
            if (language->find(c) == std::u32string_view::npos) ++outside;
        best = std::min(best, outside);
    }
    return best == INT_MAX ? 0 : best;
}

bool isAsciiLower(char32_t c) { return c >= 'a' && c <= 'z'; }
bool isAsciiLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || isAsciiLower(c); }

bool isIdeographOrSyllable(Kind kind) {
    return kind == Kind::han || kind == Kind::kana || kind == Kind::hangul;
}

// What ideographs, kana and hangul standing inside a Latin word cost ("Ksi捫ki", "逐renci"): a
// double-byte charset read over a Latin name takes one of its letters that are not ASCII with
// the ASCII letter after it for one character, and a word with such a character in its middle,
// or going on in lower case after it, is no one's name. A Latin word before them, or one of
// capitals or capitalised after them, is ("iPhone照片", "我的iPhone", "第3版Final"). Each
// character of the run costs.
double insideLatinWords(const std::u32string& name) {
    double score = 0;
    for (std::size_t i = 0; i < name.size();) {
        if (!isIdeographOrSyllable(kindOf(name[i]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < name.size() && isIdeographOrSyllable(kindOf(name[end]))) ++end;
        const bool letterAfter = end < name.size() && isAsciiLetter(name[end]);
        const bool letterBefore = i > 0 && isAsciiLetter(name[i - 1]);
        const bool wordGoesOn =
            end + 1 < name.size() && isAsciiLower(name[end]) && isAsciiLower(name[end + 1]);
        if (letterAfter && (letterBefore || wordGoesOn))
            score += kMixedWord * static_cast<double>(end - i);
        i = end;
    }
    return score;
}

// The score of the words of one name: case patterns of the bicameral scripts, the order of Thai
// marks, the length of Vietnamese syllables, ideographs inside Latin words.
double wordScore(const std::u32string& name, NameScript script) {
    double score = insideLatinWords(name);
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = start;
        while (end < name.size() && isLetter(kindOf(name[end]), name[end])) ++end;
        if (end == start) {
            ++start;
            continue;
        }
        bool previousLower = false;
        bool vietnameseOnly = false;
        int toned = 0;
        int uppers = 0;
        int lowers = 0;
        bool upperInside = false;
        bool nonAscii = false;
        int asciiLetters = 0;
        int otherScript = 0;
        int greekAccents = 0;
        int greekLetters = 0;
        int nonAsciiUppersInside = 0;
        for (std::size_t i = start; i < end; ++i) {
            const char32_t c = name[i];
            const Kind kind = kindOf(c);
            if (bicameral(script) && kind != Kind::mark) {
                bool upper = false;
                lowerOf(c, upper);
                const bool lower = !upper && (kind != Kind::ascii || (c >= 'a' && c <= 'z'));
                if (upper && previousLower &&
                    (kind != Kind::ascii || kindOf(name[i - 1]) != Kind::ascii))
                    score += kCaseBreak;
                else if (upper && i > start && kind != Kind::ascii)
                    score += kUpperInside;
                previousLower = lower;
                uppers += upper;
                lowers += lower;
                if (upper && i > start) upperInside = true;
                if (kind != Kind::ascii) nonAscii = true;
                if (upper && kind != Kind::ascii && i > start) ++nonAsciiUppersInside;
            }
            if (isVietnameseOnly(c)) vietnameseOnly = true;
            if (isTonedVowel(c)) ++toned;
            // Portuguese writes õ before an e alone ("ações"); elsewhere it is most likely
            // Hungarian ő read in a Western charset.
            if ((c == U'õ' || c == U'Õ') &&
                (i + 1 >= end || (name[i + 1] != 'e' && name[i + 1] != 'E')))
                score += kLoneTilde;
            if (kind == Kind::greek) {
                ++greekLetters;
                static constexpr std::u32string_view kAccented = U"άέήίόύώΐΰΆΈΉΊΌΎΏ";
                if (kAccented.find(c) != std::u32string_view::npos) ++greekAccents;
                // The final sigma ends a word, the other sigma never does.
                if ((c == U'ς' && i + 1 < end) || (c == U'σ' && i + 1 == end))
                    score += kMisplacedSigma;
            }
            // Hebrew writes five letters in their final form at the end of a word and only there,
            // as Greek its sigma.
            if (kind == Kind::hebrew) {
                static constexpr std::u32string_view kFinal = U"ךםןףץ";
                static constexpr std::u32string_view kNotFinal = U"כמנפצ";
                if ((kFinal.find(c) != std::u32string_view::npos && i + 1 < end) ||
                    (kNotFinal.find(c) != std::u32string_view::npos && i + 1 == end && i > start))
                    score += kMisplacedFinal;
            }
            if (kind == Kind::ascii)
                ++asciiLetters;
            else if (kind != Kind::latin && kind != Kind::mark)
                ++otherScript;
            if (script == NameScript::thai) {
                // A vowel or tone mark sits on a consonant (or on the mark before it); a vowel
                // written before its consonant needs one after it.
                const bool onSomething = i > start && (kindOf(name[i - 1]) == Kind::thai ||
                                                       kindOf(name[i - 1]) == Kind::thaiMark);
                if (kind == Kind::thaiMark && !onSomething) score += kThaiOrder;
                if (c >= 0xE40 && c <= 0xE44 &&
                    (i + 1 >= end || !(name[i + 1] >= 0xE01 && name[i + 1] <= 0xE2E)))
                    score += kThaiOrder;
            }
        }
        // Greek words of more than one syllable carry an accent (capitals may drop it).
        if (greekLetters >= 4 && greekAccents == 0 && lowers > 1) score += kGreekUnaccented;
        // A word is written in one script: "Aylύk" is one script's letter read wrongly.
        if (asciiLetters > 0) score += kMixedWord * otherScript;
        // Words are lower case, capitalised or all capitals; "ВЬас" is some other script's
        // letters read wrongly.
        if (nonAscii && upperInside && lowers > 0 && uppers > 0) score += kCaseBreak;
        // A word all in capitals ("ПРИВЕТ") has no capital out of place.
        if (lowers == 0 && uppers > 1) score -= kUpperInside * nonAsciiUppersInside;
        // A Vietnamese syllable has at most seven letters and one tone; such letters in a longer
        // word, or several tones, are some other language's letters read wrongly.
        if (vietnameseOnly && end - start > 7) score += kNotASyllable;
        if (vietnameseOnly && toned > 1) score += kNotASyllable * (toned - 1);
        start = end;
    }
    return score;
}

}  // namespace

NameScorer::NameScorer() {
    // The national standards by the scripts that use them: Japanese, Simplified and Traditional
    // Chinese, Korean.
    const char* const standards[4] = {"EUC-JP", "GB2312", "BIG5", "EUC-KR"};
    for (int i = 0; i < 4; ++i) m_to[i] = iconv_open(standards[i], "UTF-32LE");
}

NameScorer::~NameScorer() {
    for (iconv_t cd : m_to)
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
}

bool NameScorer::common(char32_t c, NameScript script) {
    const int which = script == NameScript::japanese             ? 0
                      : script == NameScript::chineseSimplified  ? 1
                      : script == NameScript::chineseTraditional ? 2
                                                                 : 3;
    auto found = m_known[which].find(c);
    if (found != m_known[which].end()) return found->second;
    bool isCommon = false;
    iconv_t cd = m_to[which];
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                               static_cast<unsigned char>(c >> 16),
                               static_cast<unsigned char>(c >> 24)};
        unsigned char out[8] = {};
        char* inPtr = reinterpret_cast<char*>(in);
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = sizeof in;
        std::size_t outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
            sizeof out - outLeft == 2) {
            const unsigned code = (out[0] << 8) | out[1];
            switch (which) {
                case 0:  // JIS X 0208 level 1 in EUC-JP
                    isCommon = out[0] >= 0xB0 && out[0] <= 0xCF;
                    break;
                case 1:  // GB 2312 level 1
                    isCommon = out[0] >= 0xB0 && out[0] <= 0xD7;
                    break;
                case 2:  // Big5's frequent characters
                    isCommon = code >= 0xA440 && code <= 0xC67E;
                    break;
                default:  // KS X 1001's hangul
                    isCommon = out[0] >= 0xB0 && out[0] <= 0xC8;
                    break;
            }
        }
    }
    m_known[which].emplace(c, isCommon);
    return isCommon;
}

double NameScorer::score(const std::vector<std::string>& names, NameScript script) {
    double score = 0;
    std::u32string used;  // the distinct non-ASCII letters, lower case
    int cyrillicLetters = 0;
    int vowels = 0;
    for (const std::string& utf8 : names) {
        const std::u32string name = codePoints(utf8);
        score += wordScore(name, script);
        for (std::size_t i = 0; i < name.size(); ++i) {
            const char32_t c = name[i];
            const Kind kind = kindOf(c);
            switch (kind) {
                case Kind::ascii:
                    continue;
                case Kind::mark:
                    score += i > 0 && isLetter(kindOf(name[i - 1]), name[i - 1]) ? 0 : kStrayMark;
                    continue;
                case Kind::punctuation:
                    score += kPunctuation;
                    continue;
                case Kind::symbol:
                    score += kSymbol;
                    continue;
                case Kind::box:
                    score += kBox;
                    continue;
                case Kind::privateUse:
                    score += kPrivate;
                    continue;
                case Kind::halfwidthKana:
                    score += kHalfwidthKana;
                    continue;
                default:
                    break;
            }
            if (!inScript(kind, script)) {
                score += kForeign;
                continue;
            }
            if (kind == Kind::kana) {
                score += kCommonSyllable;
            } else if (kind == Kind::hangul) {
                score += common(c, script) ? kCommonSyllable : kRareIdeograph;
            } else if (kind == Kind::han) {
                score += script != NameScript::korean && common(c, script) ? kCommonIdeograph
                                                                           : kRareIdeograph;
            } else if (kind == Kind::arabicForm) {
                score += kLetter / 2;
            } else {
                score += kLetter;
                bool upper = false;
                const char32_t lower = lowerOf(c, upper);
                if (!upper) score += kLowerOrCaseless;
                if ((script == NameScript::latin || script == NameScript::cyrillic) &&
                    lower >= 0x80 && used.find(lower) == std::u32string::npos)
                    used.push_back(lower);
                if (kind == Kind::thai || kind == Kind::thaiMark) {
                    if (kArchaicThaiSigns.find(c) != std::u32string_view::npos)
                        score += kSymbol - kLetter;
                    else if (kRareThaiLetters.find(c) != std::u32string_view::npos)
                        score += kRareThai;
                }
                if (script == NameScript::cyrillic) {
                    ++cyrillicLetters;
                    if (kCyrillicVowels.find(lower) != std::u32string_view::npos) ++vowels;
                    if (kFrequentCyrillic.find(lower) != std::u32string_view::npos)
                        score += kFrequentLetter;
                    else if (kRareCyrillic.find(lower) != std::u32string_view::npos)
                        score += kRareLetter;
                }
            }
        }
    }
    if (script == NameScript::latin || script == NameScript::cyrillic)
        score += kOutsideLanguage * outsideBestLanguage(used, script);
    if (script == NameScript::cyrillic && cyrillicLetters > 0) {
        const double share = static_cast<double>(vowels) / cyrillicLetters;
        if (share < kLeastVowels) score += kFewVowels * (kLeastVowels - share) * cyrillicLetters;
    }
    return score;
}

}  // namespace zipkit
