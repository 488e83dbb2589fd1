#pragma once

#include "Shared/SettingsFileText.h"
#include "Shared/UserDefaults.h"

#include <QString>

#include <expected>
#include <map>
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
// Strings, booleans ("true", "false") and finite numbers are written as plain text a person can
// read and edit; they read back as strings, which the typed reads convert. Byte arrays are written
// in QSettings' own form, and every other value (dates, lists, dictionaries) in its typed binary
// form, because its INI text form loses the type of one-element and empty lists. Values written
// in the typed form by earlier versions still read as what they hold.
//
// Nothing a person wrote is lost when the file is rewritten: lines QSettings reads no setting from
// (it drops them at its first write) and values marked with keepAsideBeforeReplacing are appended
// as written to "<domain>.unreadable.ini" beside the file, before the first write that would lose
// them. Text already there is not appended again.
class SettingsUserDefaults final : public UserDefaults {
public:
    explicit SettingsUserDefaults(QString filePath);
    ~SettingsUserDefaults() override; // writes pending changes

    QString filePath() const { return m_filePath; }
    // "<domain>.unreadable.ini" beside the settings file.
    QString unreadableFilePath() const;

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
    void keepAside(const QString &key) override;

private:
    QSettings &settings() const;
    QByteArray fileText() const;
    // Appends what the write to `key` would lose (an empty key: only the ignored lines).
    void keepAsideBeforeWriting(const QString &key);
    void appendAside(const QString &heading, const QList<SettingsFileText::Line> &lines);

    QString m_filePath;
    mutable std::unique_ptr<QSettings> m_settings;
    // Until the first write: the lines QSettings will drop then.
    mutable QList<SettingsFileText::Line> m_ignoredLines;
    // Unreadable values by key, as written, until the key is first written.
    std::map<QString, QList<SettingsFileText::Line>> m_unreadableValues;
};

} // namespace Vorazar
