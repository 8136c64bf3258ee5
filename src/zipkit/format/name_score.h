// How well the names of one archive read in one charset. A wrong charset rarely fails to decode:
// it gives other letters, and the score tells real names from such letters by what names of a
// language look like: one script, the letters of one language, words in lower case or
// capitalised, common ideographs, kana and hangul rather than rare ones and never inside a Latin
// word, and few symbols, box drawing, private-use characters or marks without a letter.
#pragma once

#include <iconv.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace zipkit {

// The script a charset was made for, so the letters a decoding gives can be judged by the
// language they would belong to.
enum class NameScript {
    latin,
    cyrillic,
    greek,
    hebrew,
    arabic,
    thai,
    japanese,
    chineseSimplified,
    chineseTraditional,
    korean,
};

// Scores decodings of names. Holds the converters that tell a common ideograph or hangul
// syllable from a rare one (by where its national standard places it) and what they have told,
// so one scorer serves every candidate of an archive. Used from one thread.
class NameScorer {
  public:
    NameScorer();
    ~NameScorer();
    NameScorer(const NameScorer&) = delete;
    NameScorer& operator=(const NameScorer&) = delete;

    // The score of `names` (UTF-8, every name of an archive decoded in one charset of `script`):
    // about +2 for each byte that became a plausible letter of the script, negative for what
    // names rarely hold. Comparable across charsets of one to four bytes a character, since it
    // counts per byte the names take.
    double score(const std::vector<std::string>& names, NameScript script);

  private:
    // True when ideograph or syllable `c` lies in the part of the national standard of `script`
    // that holds the characters in everyday use (the first level of GB 2312 and JIS X 0208, the
    // frequent block of Big5, the 2,350 syllables of KS X 1001).
    bool common(char32_t c, NameScript script);

    iconv_t m_to[4];
    std::unordered_map<char32_t, bool> m_known[4];
};

}  // namespace zipkit
