#pragma once

#include <QEvent>

// The two messages the window exchanges with itself and its workers. Both are registered by
// name during static initialisation, so they hold their values before any window exists.
extern const QEvent::Type UWM_AUTO_UNZIP;    // unzip the command-line path now
extern const QEvent::Type UWM_JOB_FINISHED;  // a job has ended
extern const QEvent::Type UWM_AUTO_ZIP;      // zip the path given with --zip now

inline constexpr const char* kAutoUnzipMessageName = "{23928032-993C-4aaa-A407-7C1C297998D8}";
inline constexpr const char* kJobFinishedMessageName = "{49CFA75E-1676-4e49-9F06-EB1C4434BDE8}";
inline constexpr const char* kAutoZipMessageName = "tamberlo.auto-zip";
