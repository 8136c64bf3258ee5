#include "app/command_line.h"

#include <cstdio>

void CCustomCommandLineInfo::ParseParam(const char* pszParam, bool /*bFlag*/, bool /*bLast*/) {
    m_arrArgs.emplace_back(pszParam);
}

void ParseCommandLine(CCustomCommandLineInfo& info, const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        std::string arg = arguments[i].toStdString();
        const bool flag = !arg.empty() && arg.front() == '-';
        if (flag) arg.erase(0, 1);
        info.ParseParam(arg.c_str(), flag, i + 1 == arguments.size());
    }
}

StartOptions ParseStartOptions(const QStringList& arguments) {
    StartOptions options;
    if (arguments.size() < 2) return options;
    const QString& first = arguments[1];
    if (first == QLatin1String("--help")) {
        options.action = StartOptions::Action::Help;
    } else if (first == QLatin1String("--version")) {
        options.action = StartOptions::Action::Version;
    } else if (first == QLatin1String("--zip")) {
        if (arguments.size() < 3 || arguments[2].isEmpty())
            options.action = StartOptions::Action::Usage;
        else
            options.zipPath = arguments[2].toStdString();
    }
    return options;
}

std::string UsageText() {
    return "Usage: tamberlo [ARCHIVE]\n"
           "       tamberlo --zip PATH\n"
           "Unzip and zip in two clicks.\n"
           "\n"
           "  ARCHIVE      unzip this archive at once, into a new folder beside it\n"
           "  --zip PATH   zip this file or folder at once, into an archive beside it\n"
           "  --help       print this help and exit\n"
           "  --version    print the version and exit\n"
           "\n"
           "Without an argument the window opens with nothing selected.\n";
}

std::string VersionText() { return std::string("tamberlo ") + TAMBERLO_VERSION + "\n"; }

int HandleInfoOptions(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    switch (ParseStartOptions(arguments).action) {
        case StartOptions::Action::Help:
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        case StartOptions::Action::Version:
            std::fputs(VersionText().c_str(), stdout);
            return 0;
        case StartOptions::Action::Usage:
            std::fputs(UsageText().c_str(), stderr);
            return 2;
        case StartOptions::Action::Run:
            break;
    }
    return -1;
}
