#include "app/command_line.h"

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
