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

// What the first argument asks for beyond an archive to unzip. Only these exact spellings are
// options; every other first argument keeps the handling above.
struct StartOptions {
    enum class Action {
        Run,      // open the window (with an archive to unzip, or a path to zip, if given)
        Help,     // --help: print the usage to standard output
        Version,  // --version: print the version to standard output
        Usage,    // --zip without a path: print the usage to standard error
    };
    Action action = Action::Run;
    std::string zipPath;  // --zip PATH: select PATH for zipping and zip it at once
};
StartOptions ParseStartOptions(const QStringList& arguments);

std::string UsageText();
std::string VersionText();

// Handles the options that need no window, before the toolkit starts (so that they work without
// a display). Returns the exit status when the program is to end here, -1 to go on.
int HandleInfoOptions(int argc, char** argv);
