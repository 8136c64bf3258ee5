#include "zipkit/file_filter.h"

#include <gtest/gtest.h>

namespace {

using ZipArchiveLib::CFileFilter;
using ZipArchiveLib::CNameFileFilter;

struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(NameFilter, WildcardRules) {
    const MatchCase cases[] = {
        {"*.*", "report.txt", true},
        {"*.*", "README", false},
        {"*.*", ".hidden", true},
        {"*.*", "trailing.", true},
        {"*", "", true},
        {"*", "anything at all", true},
        {"", "", true},
        {"", "x", false},
        {"a*b", "ab", true},
        {"a*b", "axxb", true},
        {"a*b", "axxbx", false},
        {"?", "x", true},
        {"?", "", false},
        {"?", "xy", false},
        {"??.txt", "ab.txt", true},
        {"[abc].c", "b.c", true},
        {"[abc].c", "d.c", false},
        {"[a-f]1", "e1", true},
        {"[a-f]1", "g1", false},
        {"[!a-f]1", "g1", true},
        {"[^a-f]1", "a1", false},
        {"[]]", "]", true},
        {"[unclosed", "[unclosed", true},
        {"\\*", "*", true},
        {"\\*", "x", false},
        {"a\\?b", "a?b", true},
        {"a\\?b", "axb", false},
        {"*.TXT", "notes.txt", true},
        {"*.txt", "NOTES.TXT", true},
        {"[A-C]x", "bX", true},
        {"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CNameFileFilter::Matches(c.pattern, c.name), c.matches)
            << c.pattern << " vs " << c.name;
    EXPECT_FALSE(CNameFileFilter::Matches("*.TXT", "notes.txt", true));
}

TEST(NameFilter, HostilePatternOnLongNameIsLinearNotExponential) {
    // Backtracking matchers take astronomically long here; this must simply finish.
    std::string pattern;
    for (int i = 0; i < 200; ++i) pattern += "*a";
    pattern += "b";
    EXPECT_FALSE(CNameFileFilter::Matches(pattern, std::string(5000, 'a')));
}

TEST(NameFilter, MatchesTheOwnNameOnlyAndHonoursTypesAndInversion) {
    const CNameFileFilter dotted("*.*");
    EXPECT_FALSE(dotted.Evaluate("/some.dir/README", false))
        << "a dot in a folder of the path does not count";
    EXPECT_TRUE(dotted.Evaluate("/plain/notes.txt", false));
    EXPECT_TRUE(dotted.Evaluate("/plain/sub", true))
        << "a filter for files lets every folder through";

    const CNameFileFilter inverted("*.tmp", true);
    EXPECT_FALSE(inverted.Evaluate("/d/x.tmp", false));
    EXPECT_TRUE(inverted.Evaluate("/d/x.txt", false));

    const CNameFileFilter folders("keep*", false, CFileFilter::toDirectory);
    EXPECT_TRUE(folders.Evaluate("/d/keepme", true));
    EXPECT_FALSE(folders.Evaluate("/d/other", true));
    EXPECT_TRUE(folders.Evaluate("/d/other", false));
}

}  // namespace
