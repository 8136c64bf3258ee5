#include "platform/registered_message.h"

#include <map>
#include <mutex>
#include <string>

namespace platform {

QEvent::Type registerMessage(const char* name) {
    // Function-local statics: the messages are registered from other translation units'
    // static initialisers, before any ordering between files is guaranteed.
    static std::mutex mutex;
    static std::map<std::string, QEvent::Type> byName;
    std::lock_guard lock(mutex);
    auto [it, inserted] = byName.try_emplace(name, QEvent::None);
    if (inserted) it->second = static_cast<QEvent::Type>(QEvent::registerEventType());
    return it->second;
}

}  // namespace platform
