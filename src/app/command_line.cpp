#include "app/command_line.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

void CCustomCommandLineInfo::ParseParam(const char* pszParam, bool /*bFlag*/, bool /*bLast*/) {
    m_arrArgs.emplace_back(pszParam);
}

std::vector<std::string> ArgumentsOf(int argc, char** argv) { return {argv, argv + argc}; }

void ParseCommandLine(CCustomCommandLineInfo& info, const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string arg = arguments[i];
        const bool flag = !arg.empty() && arg.front() == '-';
        if (flag) arg.erase(0, 1);
        info.ParseParam(arg.c_str(), flag, i + 1 == arguments.size());
    }
}

namespace {

bool knownCharset(const std::string& charset) {
    std::string upper = charset;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The kit reads CP720 itself: glibc's iconv has no table for it.
    if (upper == "CP720" || upper == "IBM720") return true;
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

// One option of `tamberlo`: its spelling, whether it takes the next argument as its value, and
// what it does to the options. A new option is one more row; whatever else begins with "--" is
// refused, so a mistyped option never becomes a path to unzip.
struct OptionRule {
    const char* name;
    bool takesValue;
    void (*apply)(StartOptions& options, const std::string& value);
};

constexpr OptionRule kOptionRules[] = {
    {"--help", false,
     [](StartOptions& o, const std::string&) { o.action = StartOptions::Action::Help; }},
    {"--version", false,
     [](StartOptions& o, const std::string&) { o.action = StartOptions::Action::Version; }},
    {"--zip", true,
     [](StartOptions& o, const std::string& path) {
         if (path.empty())
             o.action = StartOptions::Action::Usage;
         else
             o.zipPath = path;
     }},
};

const OptionRule* findOption(const std::string& argument) {
    for (const OptionRule& rule : kOptionRules)
        if (argument == rule.name) return &rule;
    return nullptr;
}

// Help, version and a usage error end the parse: nothing after them is read.
bool finished(const StartOptions& options) {
    return options.action != StartOptions::Action::Run || !options.zipPath.empty();
}

}  // namespace

void TakeNamesOption(std::vector<std::string>& arguments, StartOptions& options) {
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != "--";) {
        if (arguments[i] != "--names") {
            ++i;
            continue;
        }
        if (i + 1 >= arguments.size() || !knownCharset(arguments[i + 1])) {
            options.action = StartOptions::Action::Usage;
            options.problem = i + 1 >= arguments.size()
                                  ? "--names needs a charset"
                                  : "unknown charset for --names: " + arguments[i + 1];
            return;
        }
        options.namesCharset = arguments[i + 1];
        arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                        arguments.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    }
}

StartOptions ParseStartOptions(const std::vector<std::string>& given) {
    StartOptions options;
    std::vector<std::string> arguments = given;
    TakeNamesOption(arguments, options);
    if (options.action == StartOptions::Action::Usage) return options;
    std::size_t i = 1;
    bool verbatim = false;
    for (; i < arguments.size() && arguments[i].starts_with("--"); ++i) {
        if (arguments[i] == "--") {
            verbatim = true;
            ++i;
            break;
        }
        const OptionRule* rule = findOption(arguments[i]);
        if (!rule || (rule->takesValue && i + 1 == arguments.size())) {
            options.action = StartOptions::Action::Usage;
            if (!rule) options.problem = "unknown option " + arguments[i];
            return options;
        }
        rule->apply(options, rule->takesValue ? arguments[++i] : std::string());
        if (finished(options)) return options;
    }
    if (i == arguments.size()) return options;
    if (verbatim) {
        options.unzipPath = arguments[i];
        return options;
    }
    CCustomCommandLineInfo info;
    ParseCommandLine(info,
                     {arguments.begin() + static_cast<std::ptrdiff_t>(i) - 1, arguments.end()});
    options.unzipPath = info.m_arrArgs.front();
    return options;
}

namespace {

// Takes `--password-file FILE` and `--password-stdin` out of `arguments`, wherever they stand,
// into `options`. At most one of them, once: two ways in would leave it unclear which password
// the job was given.
void takePasswordOptions(std::vector<std::string>& arguments, StartOptions& options) {
    int given = 0;
    for (std::size_t i = 1; i < arguments.size();) {
        const bool file = arguments[i] == "--password-file";
        if (!file && arguments[i] != "--password-stdin") {
            ++i;
            continue;
        }
        ++given;
        std::size_t taken = 1;
        if (file) {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                options.action = StartOptions::Action::Usage;
                options.problem = "--password-file needs a file";
                return;
            }
            options.passwordFile = arguments[i + 1];
            taken = 2;
        } else {
            options.passwordStdin = true;
        }
        arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                        arguments.begin() + static_cast<std::ptrdiff_t>(i + taken));
    }
    if (given > 1) {
        options.action = StartOptions::Action::Usage;
        options.problem = "one of --password-file and --password-stdin, once";
    }
}

}  // namespace

StartOptions ParseJobOptions(const std::vector<std::string>& given) {
    StartOptions options;
    std::vector<std::string> arguments = given;
    TakeNamesOption(arguments, options);
    if (options.action == StartOptions::Action::Usage) return options;
    takePasswordOptions(arguments, options);
    if (options.action == StartOptions::Action::Usage) return options;
    const bool password = options.passwordStdin || !options.passwordFile.empty();
    if (arguments.size() == 2 && arguments[1] == "--help") {
        options.action = StartOptions::Action::Help;
        return options;
    }
    if (arguments.size() == 2 && arguments[1] == "--version") {
        options.action = StartOptions::Action::Version;
        return options;
    }
    // Zipping encrypts nothing, so a password there is a mistake rather than something to drop.
    const bool shaped = arguments.size() == 3 && !arguments[2].empty();
    if (shaped && arguments[1] == "unzip")
        options.unzipPath = arguments[2];
    else if (shaped && !password && arguments[1] == "zip")
        options.zipPath = arguments[2];
    else
        options.action = StartOptions::Action::Usage;
    return options;
}

std::string UsageText() {
    return "Usage: tamberlo [--names CHARSET] [--] [ARCHIVE]\n"
           "       tamberlo --zip PATH\n"
           "Unzip and zip in two clicks.\n"
           "\n"
           "  ARCHIVE          unzip this archive at once, into a new folder beside it\n"
           "  --zip PATH       zip this file or folder at once, into an archive beside it\n"
           "  --names CHARSET  read names stored without the UTF-8 flag in this charset\n"
           "                   (CP866, KOI8-R, SHIFT_JIS, ...) instead of the one chosen\n"
           "  --help           print this help and exit\n"
           "  --version        print the version and exit\n"
           "  --               end of the options: the next argument is the archive, as it is\n"
           "\n"
           "Without an argument the window opens with nothing selected.\n";
}

std::string JobUsageText() {
    return "Usage: tamberlo-job [--names CHARSET] unzip ARCHIVE\n"
           "                   [--password-file FILE | --password-stdin]\n"
           "       tamberlo-job zip PATH\n"
           "Run one job as the window does, without a display.\n"
           "\n"
           "  unzip ARCHIVE         unzip this archive into a new folder beside it\n"
           "  zip PATH              zip this file or folder into an archive beside it\n"
           "  --names CHARSET       read names stored without the UTF-8 flag in this charset\n"
           "                        (CP866, KOI8-R, SHIFT_JIS, ...) instead of the one chosen\n"
           "  --password-file FILE  an encrypted archive's password: the first line of FILE\n"
           "  --password-stdin      an encrypted archive's password: the first line of standard\n"
           "                        input\n"
           "  --help                print this help and exit\n"
           "  --version             print the version and exit\n"
           "\n"
           "The password is never taken from the command line, which other users can read;\n"
           "its line holds at most " +
           std::to_string(kPasswordMost) +
           " bytes.\n"
           "Message box texts go to standard error. Exit status: 0 when no box was shown,\n"
           "1 when one was, 2 for a usage error.\n";
}

std::string VersionText(const std::string& program) {
    return program + " " + TAMBERLO_VERSION + "\n";
}

int HandleInfoOptions(const StartOptions& options, const std::string& usage,
                      const std::string& version) {
    switch (options.action) {
        case StartOptions::Action::Help:
            std::fputs(usage.c_str(), stdout);
            return 0;
        case StartOptions::Action::Version:
            std::fputs(version.c_str(), stdout);
            return 0;
        case StartOptions::Action::Usage:
            if (!options.problem.empty())
                std::fprintf(stderr, "tamberlo: %s\n", options.problem.c_str());
            std::fputs(usage.c_str(), stderr);
            return 2;
        case StartOptions::Action::Run:
            break;
    }
    return -1;
}
