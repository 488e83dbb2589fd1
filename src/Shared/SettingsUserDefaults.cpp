#include "Shared/SettingsUserDefaults.h"

#include "Shared/AppIdentity.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace Vorazar {

QString toString(UserDefaultsError error)
{
    switch (error) {
    case UserDefaultsError::invalidBundleIdentifier:
        return QStringLiteral("invalidBundleIdentifier");
    case UserDefaultsError::noConfigurationFolder:
        return QStringLiteral("noConfigurationFolder");
    }
    return {};
}

QString description(UserDefaultsError error)
{
    switch (error) {
    case UserDefaultsError::invalidBundleIdentifier:
        return QStringLiteral("The settings domain name is not a valid bundle identifier.");
    case UserDefaultsError::noConfigurationFolder:
        return QStringLiteral("No configuration folder is available for settings.");
    }
    return {};
}

SettingsUserDefaults::SettingsUserDefaults(QString filePath) : m_filePath(std::move(filePath)) {}

SettingsUserDefaults::~SettingsUserDefaults() = default;

std::expected<QString, UserDefaultsError> SettingsUserDefaults::domainFilePath(const QString &configFolder,
                                                                               const QString &bundleIdentifier)
{
    if (!AppIdentity::isValidBundleIdentifier(bundleIdentifier))
        return std::unexpected(UserDefaultsError::invalidBundleIdentifier);
    if (configFolder.isEmpty())
        return std::unexpected(UserDefaultsError::noConfigurationFolder);
    return QDir(configFolder).filePath(bundleIdentifier + QStringLiteral(".ini"));
}

std::expected<QString, UserDefaultsError> SettingsUserDefaults::standardFilePath(const QString &bundleIdentifier)
{
    return domainFilePath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), bundleIdentifier);
}

QSettings &SettingsUserDefaults::settings() const
{
    if (!m_settings)
        m_settings = std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
    return *m_settings;
}

// A one-element list is the one shape QSettings writes in its typed binary form for any value;
// see the class comment. Reading unwraps it again.
QVariant SettingsUserDefaults::storedValue(const QString &key) const
{
    const QVariant raw = settings().value(key);
    if (raw.typeId() == QMetaType::QVariantList) {
        const QVariantList list = raw.toList();
        if (list.size() == 1)
            return list.first();
    }
    return raw;
}

void SettingsUserDefaults::storeValue(const QString &key, const QVariant &value)
{
    const int type = value.typeId();
    if (type == QMetaType::QString || type == QMetaType::QByteArray)
        settings().setValue(key, value);
    else
        settings().setValue(key, QVariantList{value});
}

void SettingsUserDefaults::removeStoredValue(const QString &key) { settings().remove(key); }

QStringList SettingsUserDefaults::storedKeyList() const { return settings().allKeys(); }

bool SettingsUserDefaults::flush()
{
    settings().sync();
    return settings().status() == QSettings::NoError;
}

} // namespace Vorazar
