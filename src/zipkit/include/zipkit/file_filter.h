// Filters that decide which items of a folder tree CZipArchive::AddNewFiles takes.
#pragma once

#include <string>

namespace ZipArchiveLib {

class CFileFilter {
  public:
    enum { toFile = 0x1, toDirectory = 0x2, toAll = toFile | toDirectory };

    explicit CFileFilter(bool bInverted = false, int iAppliesToTypes = toFile);
    virtual ~CFileFilter();

    // Whether the item at `path` (a file when !isDir) passes. Items of a type the filter does not
    // apply to always pass; for the others the answer is Accept's, negated when inverted.
    // A folder that does not pass is neither added nor descended into.
    virtual bool Evaluate(const std::string& path, bool isDir) const;

    bool m_bInverted;
    int m_iAppliesToTypes;

  protected:
    // The test itself, before inversion. `name` is the last component of `path`.
    virtual bool Accept(const std::string& path, const std::string& name, bool isDir) const = 0;
};

// Matches a wildcard pattern against an item's own name (never its path):
// "*" any run of characters (also none), "?" one character, "[set]" one character of the set
// (ranges "a-z"; a leading "!" or "^" negates), "\" takes the next character literally, every other
// character matches itself. Unless case-sensitive, both sides are lower-cased first (ASCII).
// Matching takes time proportional to pattern length times name length, whatever the pattern.
class CNameFileFilter : public CFileFilter {
  public:
    explicit CNameFileFilter(std::string pattern = "*", bool bInverted = false,
                             int iAppliesToTypes = toFile, bool bCaseSensitive = false);

    static bool Matches(const std::string& pattern, const std::string& name,
                        bool bCaseSensitive = false);

    std::string m_szPattern;
    bool m_bCaseSensitive;

  protected:
    bool Accept(const std::string& path, const std::string& name, bool isDir) const override;
};

}  // namespace ZipArchiveLib
