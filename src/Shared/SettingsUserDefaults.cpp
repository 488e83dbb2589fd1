#include "Shared/SettingsUserDefaults.h"

#include "Shared/AppIdentity.h"
#include "Shared/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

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

SettingsUserDefaults::SettingsUserDefaults(QString filePath)
    : m_filePath(std::move(filePath))
{
}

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

namespace {

QString lineNumbers(const QList<SettingsFileText::Line> &lines)
{
    QStringList numbers;
    for (const auto &line : lines)
        numbers.append(QString::number(line.number));
    return numbers.join(QStringLiteral(", "));
}

} // namespace

QString SettingsUserDefaults::unreadableFilePath() const
{
    QString base = m_filePath;
    if (base.endsWith(QStringLiteral(".ini")))
        base.chop(4);
    return base + QStringLiteral(".unreadable.ini");
}

QByteArray SettingsUserDefaults::fileText() const
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QSettings &SettingsUserDefaults::settings() const
{
    if (!m_settings) {
        m_settings = std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
        m_ignoredLines = SettingsFileText::ignoredLines(fileText());
        if (!m_ignoredLines.isEmpty()) {
            qCWarning(lcPreferences).noquote()
                << QStringLiteral("settings file %1: line(s) %2 hold no setting and are ignored; they are copied "
                                  "to %3 before the file is next written")
                       .arg(m_filePath, lineNumbers(m_ignoredLines), unreadableFilePath());
        }
    }
    return *m_settings;
}

void SettingsUserDefaults::keepAside(const QString &key)
{
    settings(); // the ignored lines are noted as the file is opened
    if (m_unreadableValues.contains(key))
        return;
    QList<SettingsFileText::Line> lines = SettingsFileText::linesOfKey(fileText(), key);
    if (!lines.isEmpty())
        m_unreadableValues.emplace(key, std::move(lines));
}

void SettingsUserDefaults::keepAsideBeforeWriting(const QString &key)
{
    settings();
    const QString name = QFileInfo(m_filePath).fileName();
    if (!m_ignoredLines.isEmpty()) {
        appendAside(QStringLiteral("kept from %1: line(s) %2, which hold no setting, before the file was rewritten")
                        .arg(name, lineNumbers(m_ignoredLines)),
                    m_ignoredLines);
        m_ignoredLines.clear();
    }
    if (const auto it = m_unreadableValues.find(key); it != m_unreadableValues.end()) {
        appendAside(
            QStringLiteral("kept from %1: the unreadable value of \"%2\", before it was replaced").arg(name, key),
            it->second);
        m_unreadableValues.erase(it);
    }
}

void SettingsUserDefaults::appendAside(const QString &heading, const QList<SettingsFileText::Line> &lines)
{
    const QString path = unreadableFilePath();
    QFile file(path);
    // Text kept by an earlier launch is not kept twice.
    QByteArray kept;
    if (file.open(QIODevice::ReadOnly)) {
        kept = file.readAll();
        file.close();
    }
    const QList<QByteArray> keptLines = kept.split('\n');
    const bool alreadyKept = std::all_of(lines.begin(), lines.end(), [&keptLines](const auto &line) {
        const QList<QByteArray> parts = line.text.split('\n');
        return std::all_of(parts.begin(), parts.end(),
                           [&keptLines](const QByteArray &part) { return keptLines.contains(part); });
    });
    if (alreadyKept)
        return;

    QByteArray block;
    if (!kept.isEmpty() && !kept.endsWith('\n'))
        block += '\n';
    block += "; " + heading.toUtf8() + '\n';
    for (const auto &line : lines)
        block += line.text + '\n';
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(block) != block.size()) {
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("cannot copy unreadable settings to %1: %2; they are lost as %3 is rewritten")
                   .arg(path, file.errorString(), m_filePath);
    }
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

namespace {

// The plain text a person reads and edits for a boolean or a number; none for other kinds.
std::optional<QString> plainText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return std::nullopt; // no text reads back as it
        // The shortest text that reads back as the same number, with a point whatever the locale.
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

void SettingsUserDefaults::storeValue(const QString &key, const QVariant &value)
{
    keepAsideBeforeWriting(key);
    const int type = value.typeId();
    if (type == QMetaType::QString || type == QMetaType::QByteArray)
        settings().setValue(key, value);
    else if (const auto text = plainText(value))
        settings().setValue(key, *text);
    else
        settings().setValue(key, QVariantList{value});
}

void SettingsUserDefaults::removeStoredValue(const QString &key)
{
    keepAsideBeforeWriting(key);
    settings().remove(key);
}

QStringList SettingsUserDefaults::storedKeyList() const { return settings().allKeys(); }

bool SettingsUserDefaults::flush()
{
    settings().sync();
    // A format error only says the file held lines without a setting (kept aside before the
    // first write); the write itself failed only on an access error.
    return settings().status() != QSettings::AccessError;
}

} // namespace Vorazar
