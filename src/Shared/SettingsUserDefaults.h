#pragma once

#include "Shared/UserDefaults.h"

#include <QString>

#include <expected>
#include <memory>

class QSettings;

namespace Vorazar {

enum class UserDefaultsError {
    invalidBundleIdentifier,
    noConfigurationFolder,
};

QString toString(UserDefaultsError error);
QString description(UserDefaultsError error);

// A user-defaults domain stored in an INI file through QSettings, one file per bundle identifier
// under the XDG config folder. The file is opened on first use, not on construction.
//
// Strings are written as plain text and byte arrays in QSettings' own form. Every other value is
// written in QSettings' typed binary form, because its INI text form loses the type of booleans
// and numbers (they read back as strings) and of one-element and empty lists. A value edited by
// hand as plain text reads back as a string, which the typed reads convert.
class SettingsUserDefaults final : public UserDefaults {
public:
    explicit SettingsUserDefaults(QString filePath);
    ~SettingsUserDefaults() override; // writes pending changes

    QString filePath() const { return m_filePath; }

    // "<configFolder>/<bundleIdentifier>.ini"; refuses an identifier that is not a plain
    // reverse-DNS name, so that it cannot reach outside the folder.
    static std::expected<QString, UserDefaultsError> domainFilePath(const QString &configFolder,
                                                                    const QString &bundleIdentifier);
    // The same under the user's XDG config folder.
    static std::expected<QString, UserDefaultsError> standardFilePath(const QString &bundleIdentifier);

protected:
    QVariant storedValue(const QString &key) const override;
    void storeValue(const QString &key, const QVariant &value) override;
    void removeStoredValue(const QString &key) override;
    QStringList storedKeyList() const override;
    bool flush() override;

private:
    QSettings &settings() const;

    QString m_filePath;
    mutable std::unique_ptr<QSettings> m_settings;
};

} // namespace Vorazar
