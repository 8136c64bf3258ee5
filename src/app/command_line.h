#pragma once

#include <QStringList>
#include <string>
#include <vector>

// Collects every command-line argument in order.
class CCustomCommandLineInfo {
public:
    virtual ~CCustomCommandLineInfo() = default;

    // Appends the argument as the new last element, whatever the two flags say.
    virtual void ParseParam(const char* pszParam, bool bFlag, bool bLast);

    std::vector<std::string> m_arrArgs;
};

// Hands every argument after the program's own name to info.ParseParam, in order. An argument
// that begins with "-" loses that one character and counts as a flag. A leading "/" is kept:
// here it is the root of an absolute path, not an option mark.
void ParseCommandLine(CCustomCommandLineInfo& info, const QStringList& arguments);
