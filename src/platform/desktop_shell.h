#pragma once

#include <QString>
#include <functional>

namespace platform {

// What a finished job tells the desktop: one sentence saying what was made and where, and the
// folder that the notification's action opens.
struct JobNotice {
    QString text;
    QString folder;
};

// The desktop's side of a job. Nothing happens until the program installs handlers: the window
// cannot know whether a desktop is there, and tests and the headless runner must not disturb
// the session they run in. UI thread only.
struct DesktopShell {
    std::function<void(const JobNotice&)> notify;
    // fraction runs from 0 to 1; visible false takes the progress off the taskbar entry.
    std::function<void(bool visible, double fraction)> taskbarProgress;
};

void setDesktopShell(DesktopShell shell);
void notifyJobDone(const JobNotice& notice);
void showTaskbarProgress(bool visible, double fraction);

}  // namespace platform
