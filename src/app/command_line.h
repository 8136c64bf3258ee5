#pragma once

#include <cstddef>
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

// The arguments of main, the program's own name first, as the bytes the system handed over: a
// path is a path whatever its encoding.
std::vector<std::string> ArgumentsOf(int argc, char** argv);

// Hands every argument after the program's own name to info.ParseParam, in order. An argument
// that begins with "-" loses that one character and counts as a flag. A leading "/" is kept:
// here it is the root of an absolute path, not an option mark.
void ParseCommandLine(CCustomCommandLineInfo& info, const std::vector<std::string>& arguments);

// Everything a command line asks of a program, parsed once at its start. Both executables read
// their command lines into it.
struct StartOptions {
    enum class Action {
        Run,      // do the job the paths name, if any (the window opens for `tamberlo`)
        Help,     // --help: print the usage to standard output
        Version,  // --version: print the version to standard output
        Usage,    // a command line the program cannot take: print the usage to standard error
    };
    Action action = Action::Run;
    std::string unzipPath;  // an archive to unzip at once
    std::string zipPath;    // a file or folder to zip at once
    // --names CHARSET: the charset of every name an archive stores without the UTF-8 flag, for
    // the archive that still comes out wrong; empty: the kit chooses one per archive.
    std::string namesCharset;
    // tamberlo-job unzip only: where an encrypted archive's password is read from. Never the
    // command line itself, which every user of the machine can read (ps, /proc).
    std::string passwordFile;    // --password-file FILE: the file's first line
    bool passwordStdin = false;  // --password-stdin: standard input's first line
    // What was wrong with a command line the program cannot take, when the usage alone does
    // not say it; printed before the usage.
    std::string problem;
};

// Takes `--names CHARSET` out of `arguments` (after the program's name and before a "--",
// wherever it stands) into options.namesCharset. A missing or unknown charset (one that iconv
// cannot convert from, nor CP720, which the kit reads itself) makes options a usage error.
void TakeNamesOption(std::vector<std::string>& arguments, StartOptions& options);

// `tamberlo [--] [ARCHIVE]`, `tamberlo --zip PATH`, `tamberlo --help`, `tamberlo --version`.
// Leading arguments that begin with "--" are options, spelled exactly as the table of options in
// command_line.cpp has them; any other is a usage error. "--" ends the options and the argument
// after it is the archive whatever it looks like. Otherwise the first argument after the options
// is the archive, less one leading "-" (ParseCommandLine), and the arguments after it are
// ignored, as they are after the path of --zip. `--names CHARSET` may stand anywhere before a
// "--" (TakeNamesOption).
StartOptions ParseStartOptions(const std::vector<std::string>& arguments);

// `tamberlo-job unzip ARCHIVE` or `tamberlo-job zip PATH`, exactly, with `--names CHARSET`
// anywhere and, for unzip only, one of `--password-file FILE` and `--password-stdin` anywhere;
// or `--help` or `--version` alone. Anything else is a usage error.
StartOptions ParseJobOptions(const std::vector<std::string>& arguments);

std::string UsageText();
std::string JobUsageText();

// The longest password line tamberlo-job takes, in bytes without its line end; a longer one is a
// usage error. A passphrase is rarely longer than a few hundred bytes: the limit keeps a file
// named by mistake (an image, a log) from being read whole into memory.
inline constexpr std::size_t kPasswordMost = 65536;
// "<program> <version>\n": each executable names itself, both carry the project's one version.
std::string VersionText(const std::string& program = "tamberlo");

// Carries out the actions that need no window (before the toolkit starts, so that they work
// without a display) with `usage` and `version` as the program's texts. Returns the exit status
// when the program is to end here, -1 to go on.
int HandleInfoOptions(const StartOptions& options, const std::string& usage,
                      const std::string& version);
