/*
 * Builds one table of declared settings keys at first use and answers from it by name or by
 * reader. Every function here goes through all(), so a key added to the table is seen by the name
 * lists, the lookup and the launch check together. readEach walks that table, leaves out the
 * store's rows and hands each other row to the read that matches its declared kind, for the sake
 * of the damage report and not of the value.
 */
#include "Preferences/StoredKeys.h"

#include "Features/Diagnostics/AnimationLogStore.h"
#include "Features/Settings/SettingKeyPath.h"
#include "Features/Updates/AppUpdateService.h"
#include "Features/Updates/SoftwareUpdater.h"

#include "Shared/UserDefaults.h"
#include "Shared/UserDefaultsConversion.h"

#include <QJsonDocument>

#include <algorithm>

namespace Vorazar::StoredKeys {

// The boolean settings come first, then the numeric ones, then the rows written out below; names()
// keeps this order. The reference stays valid while the program runs, since the static table is
// const once built.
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
        // The braces fill the fields in the order StoredKey declares them, which is why rows with
        // a usedInstead text must spell out false for keptInPart. Fields left off take the
        // struct's defaults: read by the store, not kept in part, no text.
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
            {QString::fromLatin1(SoftwareUpdater::checksKey), Reads::flag, Reader::updater, false,
             QStringLiteral("its default")},
            {QString::fromLatin1(SoftwareUpdater::downloadsKey), Reads::flag, Reader::updater, false,
             QStringLiteral("its default")},
            {QString::fromLatin1(SoftwareUpdater::lastCheckKey), Reads::date, Reader::updater, false,
             QStringLiteral("none: the next check is due at once")},
            {QString::fromLatin1(AppUpdateService::channelKey), Reads::text, Reader::updateService, false,
             QStringLiteral("the default channel")},
            {onboardingCompletionPending, Reads::flag, Reader::application, false,
             QStringLiteral("false: no completion waits to be sent")},
            {settingsSelection, Reads::text, Reader::settingsWindow, false, QStringLiteral("the General page")},
            {QString::fromLatin1(AnimationLogStore::clearedThroughKey), Reads::date, Reader::animationLog, false,
             QStringLiteral("none: every stored event is shown")},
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

// What the reads return is dropped: nothing is stored or replaced here, and usedInstead only tells
// the report what the key's own reader falls back to.
void readEach(UserDefaults &defaults)
{
    for (const StoredKey &key : all()) {
        if (key.reader == StoredKey::Reader::store)
            continue; // read and told by the store as it loads
        const QString usedInstead = key.usedInstead.isEmpty() ? QStringLiteral("its default") : key.usedInstead;
        switch (key.reads) {
        case StoredKey::Reads::flag:
            defaults.readFlag(key.name, usedInstead);
            break;
        case StoredKey::Reads::number:
            defaults.readNumber(key.name, usedInstead);
            break;
        case StoredKey::Reads::date:
            defaults.readDate(key.name, usedInstead);
            break;
        case StoredKey::Reads::text:
            // The predicate accepts any string, so the content of a text is not judged here.
            defaults.readText(
                key.name, [](const QString &) { return true; }, QStringLiteral("not text"), usedInstead);
            break;
        case StoredKey::Reads::json: {
            // JSON text, or data as earlier versions stored it.
            const QVariant stored = defaults.objectForKey(key.name);
            const bool text = UserDefaultsConversion::isString(stored) || stored.typeId() == QMetaType::QByteArray;
            QJsonParseError error;
            // A value that is neither string nor bytes is parsed as empty input, which sets the
            // error too.
            const QJsonDocument json = QJsonDocument::fromJson(text ? stored.toByteArray() : QByteArray(), &error);
            // An absent key also ends up as a failed parse, so hasStoredValue is what keeps it
            // from being told as damage. Stored "{}" or "[]" passes; "{" does not.
            if (defaults.hasStoredValue(key.name)
                && (!text || error.error != QJsonParseError::NoError || !(json.isObject() || json.isArray())))
                defaults.reportDamagedValue(key.name, QStringLiteral("not JSON"), usedInstead);
            break;
        }
        }
    }
}

// The pointer leads into the shared table, so the caller must not delete it. The match is exact,
// including case.
const StoredKey *find(const QString &name)
{
    const auto found = std::find_if(all().begin(), all().end(), [&](const StoredKey &key) { return key.name == name; });
    return found != all().end() ? &*found : nullptr;
}

} // namespace Vorazar::StoredKeys
