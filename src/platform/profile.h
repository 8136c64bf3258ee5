#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// The per-user profile of the application: "<key>/<application name>" in the user's native
// settings store, one group per section. Call setRegistryKey once before the first access.
class Profile {
  public:
    static void setRegistryKey(const QString& key);
    static QString registryKey();

    // Absent when the entry was never written.
    static std::optional<QByteArray> getBinary(const QString& section, const QString& entry);
    static bool writeBinary(const QString& section, const QString& entry, const QByteArray& value);
};

}  // namespace platform
