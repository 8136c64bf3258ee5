#include "platform/profile.h"

#include <QCoreApplication>
#include <QSettings>

namespace platform {
namespace {
QString g_key;

QSettings open() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, g_key,
                     QCoreApplication::applicationName());
}
}  // namespace

void Profile::setRegistryKey(const QString& key) { g_key = key; }
QString Profile::registryKey() { return g_key; }

std::optional<QByteArray> Profile::getBinary(const QString& section, const QString& entry) {
    QSettings settings = open();
    settings.beginGroup(section);
    const QVariant value = settings.value(entry);
    if (!value.isValid()) return std::nullopt;
    return value.toByteArray();
}

bool Profile::writeBinary(const QString& section, const QString& entry, const QByteArray& value) {
    QSettings settings = open();
    settings.beginGroup(section);
    settings.setValue(entry, value);
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace platform
