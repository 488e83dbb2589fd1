#include "Preferences/StoredKeys.h"

#include "Features/Diagnostics/AnimationLogStore.h"
#include "Features/Settings/SettingKeyPath.h"
#include "Features/Updates/AppUpdateService.h"
#include "Features/Updates/SoftwareUpdater.h"

#include <algorithm>

namespace Vorazar::StoredKeys {

const QList<StoredKey> &all()
{
    static const QList<StoredKey> table = [] {
        using Reads = StoredKey::Reads;
        using Reader = StoredKey::Reader;
        QList<StoredKey> keys;
        for (const BooleanSetting setting : allBooleanSettings)
            keys.append({settingKey(setting), Reads::flag});
        for (const NumericSetting setting : allNumericSettings)
            keys.append({settingKey(setting), Reads::number});
        keys += QList<StoredKey>{
            {onboardingResumeChapter, Reads::text},
            {snapIslandConfiguration, Reads::json},
            {switcherPriorityApps, Reads::json},
            {edgeSnapAssignments, Reads::json, Reader::store, true},
            {analyticsDiscardRequired, Reads::flag},
            {shortcuts, Reads::json, Reader::store, true},
            {commandShortcuts, Reads::json, Reader::store, true},
            {shortcutsKnownActions, Reads::json, Reader::store, true},
            {shortcutKnownCommands, Reads::json, Reader::store, true},
            {QString::fromLatin1(SoftwareUpdater::checksKey), Reads::flag, Reader::updater},
            {QString::fromLatin1(SoftwareUpdater::downloadsKey), Reads::flag, Reader::updater},
            {QString::fromLatin1(SoftwareUpdater::lastCheckKey), Reads::date, Reader::updater},
            {QString::fromLatin1(AppUpdateService::channelKey), Reads::text, Reader::updateService},
            {onboardingCompletionPending, Reads::flag, Reader::application},
            {settingsSelection, Reads::text, Reader::settingsWindow},
            {QString::fromLatin1(AnimationLogStore::clearedThroughKey), Reads::date, Reader::animationLog},
        };
        return keys;
    }();
    return table;
}

QStringList names()
{
    QStringList result;
    for (const StoredKey &key : all())
        result.append(key.name);
    return result;
}

QStringList names(StoredKey::Reader reader)
{
    QStringList result;
    for (const StoredKey &key : all()) {
        if (key.reader == reader)
            result.append(key.name);
    }
    return result;
}

const StoredKey *find(const QString &name)
{
    const auto found = std::find_if(all().begin(), all().end(), [&](const StoredKey &key) { return key.name == name; });
    return found != all().end() ? &*found : nullptr;
}

} // namespace Vorazar::StoredKeys
