#pragma once

#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/SettingsUserDefaults.h"
#include "Shared/UserDefaults.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace Vorazar::Testing {

// An in-memory domain that records every write in order, so tests see writes of equal values and
// the order of writes against publishing.
class RecordingUserDefaults final : public UserDefaults {
public:
    struct Write {
        QString key;
        QVariant value; // invalid: the key was removed
    };

    QList<Write> writes;
    // While set, every write is refused with this reason (as a domain only read here refuses).
    std::optional<QString> refuses;
    // Called inside each write, with the domain's lock held: must not read the domain.
    std::function<void(const Write &)> onWrite;

    QStringList writtenKeys() const
    {
        QStringList keys;
        for (const auto &write : writes)
            keys.append(write.key);
        return keys;
    }

protected:
    QVariant storedValue(const QString &key) const override { return m_stored.value(key); }
    void storeValue(const QString &key, const QVariant &value) override
    {
        m_stored.insert(key, value);
        record({key, value});
    }
    void removeStoredValue(const QString &key) override
    {
        m_stored.remove(key);
        record({key, QVariant()});
    }
    QStringList storedKeyList() const override { return m_stored.keys(); }
    std::optional<QString> refusal(const QVariant &) const override { return refuses; }

private:
    void record(const Write &write)
    {
        writes.append(write);
        if (onWrite)
            onWrite(write);
    }

    QVariantMap m_stored;
};

enum class Backend {
    memory,
    iniFile,
};

inline std::string backendName(const ::testing::TestParamInfo<Backend> &info)
{
    return info.param == Backend::memory ? "Memory" : "IniFile";
}

// Runs a test against an in-memory domain and against an INI file. Every launch() opens the
// stored values anew, as the next start of the application does: for the INI file a copy read
// from disk (QSettings caches a file it wrote within the process), for memory a copy of the map.
class PreferencesStoreBackends : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_domains.push_back(openDomain(nextPath()));
    }

    // Where every store launched here posts.
    NotificationCenter &notifications() { return m_notifications; }

    // The domain of the latest launch (before the first launch: the one to seed).
    UserDefaults &domain() { return *m_domains.back(); }

    void seed(const QString &key, const QVariant &value) { EXPECT_TRUE(domain().set(key, value)); }

    PreferencesStore &launch()
    {
        m_domains.push_back(reopened());
        m_stores.push_back(std::make_unique<PreferencesStore>(domain(), m_notifications));
        return *m_stores.back();
    }

    QVariantMap storedValues()
    {
        QVariantMap values;
        for (const QString &key : domain().storedKeys())
            values.insert(key, domain().objectForKey(key));
        return values;
    }

private:
    QString nextPath() { return m_dir.filePath(QStringLiteral("app.vorazar.Test-%1.ini").arg(++m_files)); }

    std::unique_ptr<UserDefaults> openDomain(const QString &path)
    {
        if (GetParam() == Backend::memory)
            return std::make_unique<InMemoryUserDefaults>();
        return std::make_unique<SettingsUserDefaults>(path);
    }

    std::unique_ptr<UserDefaults> reopened()
    {
        if (GetParam() == Backend::memory)
            return std::make_unique<InMemoryUserDefaults>(storedValues());
        auto &current = static_cast<SettingsUserDefaults &>(domain());
        EXPECT_TRUE(current.synchronize());
        const QString path = nextPath();
        if (QFile::exists(current.filePath())) {
            EXPECT_TRUE(QFile::copy(current.filePath(), path));
        }
        return openDomain(path);
    }

    QTemporaryDir m_dir;
    int m_files = 0;
    NotificationCenter m_notifications;
    std::vector<std::unique_ptr<UserDefaults>> m_domains; // outlive the stores made on them
    std::vector<std::unique_ptr<PreferencesStore>> m_stores;
};

// Every setting's value by key: booleans and numbers as such, the chapter as a string (invalid
// when none), the structured settings as their encoded JSON.
inline QVariantMap settingValues(const PreferencesStore &store)
{
    QVariantMap values;
    for (const BooleanSetting setting : allBooleanSettings)
        values.insert(settingKey(setting), store.setting(setting).value());
    for (const NumericSetting setting : allNumericSettings)
        values.insert(settingKey(setting), store.setting(setting).value());
    const auto &chapter = store.onboardingResumeChapter.value();
    values.insert(QStringLiteral("onboardingResumeChapter"), chapter ? QVariant(*chapter) : QVariant());
    values.insert(QStringLiteral("snapIslandConfiguration"),
                  store.snapIslandConfiguration.value().encodeJson().value_or("unencodable"));
    values.insert(QStringLiteral("switcherPriorityApps"),
                  SwitcherPriorityApp::encodeList(store.switcherPriorityApps).value_or("unencodable"));
    values.insert(QStringLiteral("edgeSnapAssignments"),
                  store.edgeSnapAssignments.value().encodeJson().value_or("unencodable"));
    return values;
}

// The values of a fresh installation.
inline QVariantMap freshSettingValues()
{
    InMemoryUserDefaults empty;
    NotificationCenter notifications;
    const PreferencesStore store(empty, notifications);
    return settingValues(store);
}

// Gives every one of the 42 settings a value other than its default.
inline void changeEverySetting(PreferencesStore &store)
{
    for (const BooleanSetting setting : allBooleanSettings)
        store.setting(setting) = !PreferencesStore::defaultValue(setting);
    for (const NumericSetting setting : allNumericSettings)
        store.setting(setting) = PreferencesStore::defaultValue(setting) + 3;
    SnapIslandConfiguration island;
    island.layoutNames = {QStringLiteral("rightHalf"), QStringLiteral("leftHalf")};
    island.tileScale = 1.1;
    island.attachesToNotch = false;
    store.snapIslandConfiguration = island;
    EdgeSnapAssignments assignments;
    assignments.setAssignment(EdgeSnapZone::top, EdgeSnapZoneAssignment::off());
    store.edgeSnapAssignments = assignments;
    store.switcherPriorityApps = QList<SwitcherPriorityApp>{{QStringLiteral("com.example.a"), QStringLiteral("A")}};
    store.onboardingResumeChapter = QStringLiteral("edgeSnap");
}

// The keys whose value differs between two sets of setting values.
inline QStringList differingKeys(const QVariantMap &before, const QVariantMap &after)
{
    QStringList keys;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (after.value(it.key()) != it.value())
            keys.append(it.key());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            keys.append(it.key());
    }
    keys.sort();
    return keys;
}

// What the store wrote for a structured setting, as JSON bytes: text as the store writes it, or
// data as earlier versions did.
inline std::optional<QByteArray> storedJson(const UserDefaults &defaults, const QString &key)
{
    if (const auto data = defaults.dataForKey(key))
        return data;
    if (const auto text = defaults.stringForKey(key); text && defaults.objectForKey(key).typeId() == QMetaType::QString)
        return text->toUtf8();
    return std::nullopt;
}

// A list of names the store wrote, as JSON text (or a list, as earlier versions did).
inline std::optional<QStringList> storedNames(const UserDefaults &defaults, const QString &key)
{
    if (const auto list = defaults.stringArrayForKey(key))
        return list;
    const auto json = storedJson(defaults, key);
    if (!json)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*json);
    if (!document.isArray())
        return std::nullopt;
    QStringList names;
    for (const QJsonValue &value : document.array())
        names.append(value.toString());
    return names;
}

} // namespace Vorazar::Testing
