#pragma once

namespace platform {

// The name people see: window caption, message box captions, notifications. The executable's
// file name ("tamberlo") is the application name that settings are stored under; it is not
// shown.
inline constexpr char kDisplayName[] = "Tamberlo";

// The desktop entry's id, which is also the icon's name in the icon theme; desktops tie a
// window, a notification or a taskbar progress to the installed entry through it.
inline constexpr char kDesktopId[] = "io.github.tamberlo.Tamberlo";

}  // namespace platform
