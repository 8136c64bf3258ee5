#include "app/tamberlo_app.h"

#include "app/command_line.h"
#include "platform/desktop_shell.h"
#include "platform/freedesktop_shell.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/termination_signals.h"
#include "ui/tamberlo_dlg.h"

CTamberloApp::CTamberloApp(int& argc, char** argv)
    : m_app(std::make_unique<QApplication>(argc, argv)) {
    // Ties the window to its installed desktop entry, so desktops show the entry's name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tamberlo.Tamberlo"));
}

CTamberloApp::~CTamberloApp() = default;

bool CTamberloApp::InitInstance() {
    platform::Profile::setRegistryKey(QStringLiteral("Velmora"));

    CCustomCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo, QCoreApplication::arguments());

    const StartOptions options = ParseStartOptions(QCoreApplication::arguments());

    // Only the real program speaks to the desktop; the window alone does not.
    platform::setDesktopShell(platform::freedesktopShell());
    auto dlg = std::make_unique<CTamberloDlg>();
    if (!options.zipPath.empty())
        dlg->m_strCmdLineZipPath = options.zipPath;
    else if (!cmdInfo.m_arrArgs.empty())
        dlg->m_strCmdLinePath = cmdInfo.m_arrArgs.front();
    platform::setMainWindow(dlg.get());
    {
        platform::TerminationSignals terminations(
            [&dlg](int) { platform::closeWindowsFor(dlg.get()); });
        dlg->DoModal();
        m_nTerminatingSignal = terminations.received();
    }
    platform::setMainWindow(nullptr);
    platform::setDesktopShell({});
    dlg.reset();
    return false;
}
