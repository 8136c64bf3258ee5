#include "platform/desktop_shell.h"

#include <utility>

namespace platform {
namespace {
DesktopShell g_shell;
}  // namespace

void setDesktopShell(DesktopShell shell) { g_shell = std::move(shell); }

void notifyJobDone(const JobNotice& notice) {
    if (g_shell.notify) g_shell.notify(notice);
}

void showTaskbarProgress(bool visible, double fraction) {
    if (g_shell.taskbarProgress) g_shell.taskbarProgress(visible, fraction);
}

}  // namespace platform
