#pragma once

#include <string>

#include "platform/desktop_shell.h"

class CPathHelper;

namespace ui {

// What a job that went well made, and where, for the desktop's notification:
// "Unzipped photos.zip into /home/u/photos", or "Zipped photos into /home/u/photos.zip". The
// folder is the one the user will want to open: the new folder of an unzip, the folder that
// holds the new archive of a zip. A relative selection is taken from the working folder, as
// the job takes it.
platform::JobNotice unzipNotice(const std::string& archive, const CPathHelper& paths);
platform::JobNotice zipNotice(const std::string& selection, const CPathHelper& paths);

}  // namespace ui
