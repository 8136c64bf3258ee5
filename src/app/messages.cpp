#include "app/messages.h"

#include "platform/registered_message.h"

const QEvent::Type UWM_AUTO_UNZIP = platform::registerMessage(kAutoUnzipMessageName);
const QEvent::Type UWM_JOB_FINISHED = platform::registerMessage(kJobFinishedMessageName);
const QEvent::Type UWM_AUTO_ZIP = platform::registerMessage(kAutoZipMessageName);
