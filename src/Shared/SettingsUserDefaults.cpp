#include "Shared/SettingsUserDefaults.h"

#include "Shared/AppIdentity.h"
#include "Shared/Logging.h"
#include "Shared/SettingsFileWriter.h"
#include "Shared/SettingsIniFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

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
    : SettingsUserDefaults(std::move(filePath), Environment{})
{
}

SettingsUserDefaults::SettingsUserDefaults(QString filePath, Environment environment)
    : m_filePath(std::move(filePath))
    , m_environment(std::move(environment))
{
    if (!m_environment.writer) {
        m_diskWriter = std::make_unique<DiskSettingsFileWriter>();
        m_environment.writer = m_diskWriter.get();
    }
    if (!m_environment.now)
        m_environment.now = &QDateTime::currentDateTime;
}

SettingsUserDefaults::~SettingsUserDefaults()
{
    if (Scheduler *scheduler = m_environment.scheduler) {
        scheduler->cancel(m_writeTimer);
        scheduler->cancel(m_tellTimer);
        scheduler->cancel(m_mentionTimer);
    }
    m_environment.scheduler = nullptr; // the last try is only logged
    if (hasUnsavedChanges() && !write() && !m_toldLostAtQuit) {
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("settings not saved at quit: %1 keeps what it held before; the changes of this run "
                              "are lost")
                   .arg(m_filePath);
    }
}

void SettingsUserDefaults::writeAtQuit()
{
    if (Scheduler *scheduler = m_environment.scheduler) {
        scheduler->cancel(m_writeTimer);
        scheduler->cancel(m_tellTimer);
        m_writeTimer = {};
        m_tellTimer = {};
    }
    m_quitting = true;
    if (!synchronize()) {
        // Once: the destructor's last try says nothing more.
        m_toldLostAtQuit = true;
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("settings not saved at quit: %1 keeps what it held before; the changes of this run "
                              "are lost")
                   .arg(m_filePath);
        m_toTell.append({Notice::Kind::notSaved, QStringLiteral("Settings not saved"),
                         QStringLiteral("Vorazar quit without saving its settings to %1, which keeps what it held "
                                        "before; the changes of this run are lost.")
                             .arg(m_filePath)});
    }
    // No later turn comes: told now, outside the domain's lock.
    if (m_environment.tell) {
        for (const Notice &notice : std::exchange(m_toTell, {}))
            m_environment.tell(notice);
    }
}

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

// The first lines' numbers, runs of them as "first-last".
QString lineNumbers(const QList<SettingsFileText::Line> &lines)
{
    constexpr int shownRuns = 20;
    QStringList runs;
    qsizetype count = 0;
    int first = 0, last = -1;
    const auto endRun = [&] {
        if (last >= first && runs.size() < shownRuns)
            runs.append(first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last));
    };
    for (const auto &line : lines) {
        const int lineLast = line.number + int(line.text.count('\n'));
        count += lineLast - line.number + 1;
        if (line.number != last + 1) {
            endRun();
            first = line.number;
        }
        last = lineLast;
    }
    endRun();
    QString text = runs.join(QStringLiteral(", "));
    if (runs.size() == shownRuns)
        text += QStringLiteral(", ... (%1 lines in all)").arg(count);
    return text;
}

// Calls `each` with every line of the text, without its line break, while it returns true; false
// where it stopped.
template <typename Each>
bool splitLines(QByteArrayView text, Each each)
{
    qsizetype begin = 0;
    while (true) {
        const qsizetype end = text.indexOf('\n', begin);
        if (!each(text.sliced(begin, (end < 0 ? text.size() : end) - begin)))
            return false;
        if (end < 0)
            return true;
        begin = end + 1;
    }
}

// Line `number` (1-based) of the text as written, without its line break.
QByteArray physicalLine(QByteArrayView text, int number)
{
    QByteArray found;
    int at = 0;
    splitLines(text, [&](QByteArrayView line) {
        if (++at < number)
            return true;
        found = line.endsWith('\r') ? line.chopped(1).toByteArray() : line.toByteArray();
        return false;
    });
    return found;
}

// The lines of the ignored-lines file at `path` (its last bytes of a larger one).
QSet<QByteArray> linesKeptAside(const QString &path)
{
    QFile file(path);
    QSet<QByteArray> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    constexpr qint64 readLimit = SettingsUserDefaults::maximumIgnoredLinesSize + SettingsUserDefaults::maximumFileSize;
    if (file.size() > readLimit)
        file.seek(file.size() - readLimit);
    const QByteArray kept = file.read(readLimit);
    splitLines(kept, [&lines](QByteArrayView line) {
        lines.insert(line.toByteArray());
        return true;
    });
    return lines;
}

// The heading of the lines a rewrite of `fileName` drops, as they are kept aside.
QString droppedLinesHeading(const QString &fileName, const QList<SettingsFileText::Line> &lines)
{
    return QStringLiteral("kept from %1: line(s) %2, which hold a comment or no setting, before the file was rewritten")
        .arg(fileName, lineNumbers(lines));
}

} // namespace

QString SettingsUserDefaults::ignoredLinesFilePath() const
{
    QString base = m_filePath;
    if (base.endsWith(QStringLiteral(".ini")))
        base.chop(4);
    return base + QStringLiteral(".ignored-lines.ini");
}

SettingsUserDefaults::DiskFile SettingsUserDefaults::readDisk(const QString &path) const
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (!info.isFile())
        return {DiskFile::Kind::other, {}, QStringLiteral("it is not a file")};
    if (info.size() > maximumFileSize)
        return {DiskFile::Kind::unreadable, {}, QStringLiteral("it is larger than %1 bytes").arg(maximumFileSize)};
    // What the system refuses says nothing of the file's bytes.
    auto read = m_environment.writer->read(path, maximumFileSize + 1);
    if (!read)
        return {DiskFile::Kind::notRead, {}, read.error()};
    QByteArray text = std::move(*read);
    if (text.size() > maximumFileSize)
        return {DiskFile::Kind::unreadable, {}, QStringLiteral("it is larger than %1 bytes").arg(maximumFileSize)};
    return {DiskFile::Kind::text, std::move(text), {}};
}

void SettingsUserDefaults::load() const
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_known = readDisk(m_filePath);
    const QString leftAsItIs = QStringLiteral("the file is only read and left as it is");
    if (m_known.kind == DiskFile::Kind::unreadable) {
        m_foundDamaged = true; // what it says of the user's settings is unknown
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("settings file %1 cannot be read (%2); %3")
                   .arg(m_filePath, m_known.problem,
                        m_environment.readOnly ? leftAsItIs
                                               : QStringLiteral("it is kept aside before it is next written"));
        return;
    }
    if (m_known.kind == DiskFile::Kind::notRead) {
        m_failing = true; // told here; the first write that succeeds says so
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("settings file %1 could not be read (%2); the default settings are used, the file is "
                              "left as it is, and it is read again before it is next written")
                   .arg(m_filePath, m_known.problem);
        tell({Notice::Kind::notSaved, QStringLiteral("Settings not read"),
              QStringLiteral("Vorazar could not read its settings file %1: %2. It uses its default settings for now "
                             "and leaves the file as it is; it reads it again before it saves a change.")
                  .arg(m_filePath, m_known.problem)});
        return;
    }
    if (m_known.kind != DiskFile::Kind::text)
        return;
    SettingsIniFormat::Reading reading = SettingsIniFormat::read(m_known.text, SettingsIniFormat::Cuts::endAtLine,
                                                                 m_environment.sections, m_environment.keys);
    // No file of ours is empty (an empty domain writes its header): one that is was cut.
    if (m_known.text.trimmed().isEmpty())
        reading.cutAfter = QString();
    m_values = reading.values;
    m_earlier = reading.earlier;
    m_lastLineKey = reading.lastLineKey;
    // A key of ours only inside a comment is read as damage that took its line would leave it,
    // and told once: a line kept with the ignored lines at an earlier launch was told then.
    const QSet<QByteArray> keptLines = linesKeptAside(ignoredLinesFilePath());
    for (const SettingsIniFormat::Mention &mention : std::as_const(reading.mentions)) {
        m_mentionedKeys.insert(mention.key);
        if (!keptLines.contains(physicalLine(m_known.text, mention.line)))
            m_untoldMentions.append(mention);
    }
    if (!m_untoldMentions.isEmpty()) {
        if (m_environment.scheduler)
            m_mentionTimer = m_environment.scheduler->after(0, [this] {
                m_mentionTimer = {};
                const_cast<SettingsUserDefaults *>(this)->tellMentions();
            });
        else
            qCWarning(lcPreferences).noquote()
                << QStringLiteral("settings file %1: %2").arg(m_filePath, mentionsAtLaunch());
    }
    m_keysRead = {m_values.keyBegin(), m_values.keyEnd()};
    const std::initializer_list<const QStringList *> damagedKeys{&reading.cutOpen, &reading.refused, &reading.damaged,
                                                                 &reading.backslashAtEnd, &reading.joined};
    for (const QStringList *keys : damagedKeys)
        m_keysRead.insert(keys->begin(), keys->end());
    if (m_damageProblems = damageOf(reading, true); !m_damageProblems.isEmpty()) {
        m_known.damage = describedDamage(m_damageProblems);
        m_foundDamaged = true;
        m_cutAfter = reading.cutAfter;
        // Kept aside whole, its ignored lines with it.
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("settings file %1 is damaged (%2); the settings on its other lines are used, and %3")
                   .arg(m_filePath, m_known.damage,
                        m_environment.readOnly ? leftAsItIs
                                               : QStringLiteral("it is kept aside and replaced with them"));
        for (const QStringList *keys : damagedKeys)
            m_lineDamagedKeys.insert(keys->begin(), keys->end());
        // A key set again on a line that reads keeps that line's value.
        for (const QString &key : m_lineDamagedKeys) {
            if (!m_values.contains(key))
                m_damagedKeys.insert(key);
        }
        if (!m_environment.readOnly) {
            m_repairDue = true;
            scheduleRepair();
        }
        return;
    }
    m_ignoredLines = SettingsFileText::ignoredLines(m_known.text);
    if (!m_ignoredLines.isEmpty() && !m_environment.readOnly) {
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("settings file %1: line(s) %2 hold a comment or no setting, which a rewrite drops; "
                              "they are copied to %3 before the file is next written")
                   .arg(m_filePath, lineNumbers(m_ignoredLines), ignoredLinesFilePath());
    }
}

bool SettingsUserDefaults::storedValuesReadable() const
{
    load();
    return m_known.kind != DiskFile::Kind::notRead;
}

bool SettingsUserDefaults::readAgain()
{
    load();
    if (m_known.kind != DiskFile::Kind::notRead)
        return true;
    const DiskFile disk = readDisk(m_filePath);
    if (disk.kind == DiskFile::Kind::notRead)
        return false;
    // Taken as the next write would take it; a file that does not read as settings is left to
    // that write, which keeps it aside.
    if (adoptChanges(disk))
        m_known = disk;
    return true;
}

bool SettingsUserDefaults::hasUnsavedChanges() const { return !m_changedKeys.empty() || m_repairDue; }

void SettingsUserDefaults::scheduleRepair() const
{
    if (m_environment.scheduler && !m_writeTimer.isValid())
        const_cast<SettingsUserDefaults *>(this)->scheduleWrite(0);
}

void SettingsUserDefaults::changed()
{
    if (!m_environment.scheduler)
        return; // written by synchronize() or at the end
    // A failed write keeps its retry time; a change does not hurry it.
    if (!m_writeTimer.isValid())
        scheduleWrite(0);
}

void SettingsUserDefaults::scheduleWrite(double seconds)
{
    if (m_quitting)
        return;
    m_writeTimer = m_environment.scheduler->after(seconds, [this] {
        m_writeTimer = {};
        synchronize();
    });
}

bool SettingsUserDefaults::write()
{
    load();
    if (!hasUnsavedChanges() || m_environment.readOnly)
        return true;
    // A symbolic link (a dotfile manager's) stays one: the file it names is kept and replaced.
    const QFileInfo info(m_filePath);
    const QString target = info.isSymLink() ? info.symLinkTarget() : m_filePath;
    const DiskFile disk = readDisk(target);
    if (disk.kind == DiskFile::Kind::notRead) {
        // What it holds is unknown: written over, its keys this run never read would be lost.
        failed(QStringLiteral("the file there could not be read (%1), so it is not written over").arg(disk.problem));
        return false;
    }
    if (!isKnown(disk)) {
        // The damaged file read at launch, unchanged since, holds nothing more to take.
        const bool damagedAsRead = disk.kind == m_known.kind && disk.text == m_known.text && !m_known.damage.isEmpty();
        const std::expected<void, QString> adopted =
            damagedAsRead ? std::unexpected(damageAtLaunch()) : adoptChanges(disk);
        if (!adopted) {
            if (const auto kept = keepFileAside(target, disk, adopted.error()); !kept) {
                failed(kept.error());
                return false;
            }
        }
    }
    QByteArray text = SettingsIniFormat::write(m_values);
    if (text.isEmpty())
        text = "[General]\n"; // an empty file reads as one cut before its first line
    if (const auto written = m_environment.writer->write(target, text); !written) {
        failed(written.error());
        return false;
    }
    m_known = {DiskFile::Kind::text, std::move(text), {}};
    m_changedKeys.clear();
    m_removedUnread.clear();
    m_repairDue = false;
    m_damageProblems.clear();
    m_lineDamagedKeys.clear();
    m_usedInstead.clear();
    m_cutAfter.reset();
    m_lastLineKey.reset();
    m_keysRead.clear();
    m_earlier.clear();
    if (m_failing) {
        m_failing = false;
        qCInfo(lcPreferences).noquote() << QStringLiteral("settings saved to %1 again").arg(m_filePath);
        tell({Notice::Kind::saved, QStringLiteral("Settings saved"),
              QStringLiteral("Vorazar saved its settings to %1.").arg(m_filePath)});
    }
    return true;
}

bool SettingsUserDefaults::isKnown(const DiskFile &disk) const
{
    // Nothing there may be lost: no file, or a directory, which fails the write itself.
    if (disk.kind == DiskFile::Kind::absent || disk.kind == DiskFile::Kind::other)
        return true;
    // An unreadable file is known only once kept: its text was never seen.
    return disk.kind == m_known.kind && disk.text == m_known.text
        && ((disk.kind != DiskFile::Kind::unreadable && m_known.damage.isEmpty()) || m_known.keptAside);
}

namespace {

// The first keys by name, quoted, their control characters shown as U+FFFD.
QString quotedKeys(const QStringList &keys, qsizetype shown = 10)
{
    QStringList quoted;
    for (QString key : keys.first(std::min(keys.size(), shown))) {
        for (QChar &c : key) {
            if (c.category() == QChar::Other_Control)
                c = QChar::ReplacementCharacter;
        }
        quoted.append(u'"' + key + u'"');
    }
    QString text = quoted.join(QStringLiteral(", "));
    if (keys.size() > shown)
        text += QStringLiteral(" and %1 more").arg(keys.size() - shown);
    return text;
}

} // namespace

QStringList SettingsUserDefaults::damageOf(const SettingsIniFormat::Reading &reading, bool atLaunch)
{
    QStringList problems;
    if (!reading.cutOpen.isEmpty())
        problems.append(QStringLiteral("the value of %1 is cut off or has a line break inside its quotes")
                            .arg(quotedKeys(reading.cutOpen)));
    if (!reading.refused.isEmpty())
        problems.append(
            QStringLiteral("the value of %1 holds more than a settings file holds").arg(quotedKeys(reading.refused)));
    if (!reading.damaged.isEmpty())
        problems.append(
            QStringLiteral("the line of %1 holds bytes that are not text").arg(quotedKeys(reading.damaged)));
    if (!reading.backslashAtEnd.isEmpty())
        problems.append(QStringLiteral("the line of %1 ends in a backslash").arg(quotedKeys(reading.backslashAtEnd)));
    if (!reading.joined.isEmpty())
        problems.append(QStringLiteral("a line lost its line break and took in the next, so the settings %1 it may "
                                       "hold are not read from it")
                            .arg(quotedKeys(reading.joined, reading.joined.size())));
    if (!reading.badKeys.isEmpty())
        problems.append(
            QStringLiteral("the name of %1 holds characters no setting's name has").arg(quotedKeys(reading.badKeys)));
    for (const QString &header : reading.damagedHeaders)
        problems.append(QStringLiteral("the line \"%1\" is no section header Vorazar writes, so it opens no section "
                                       "and the settings below it are read where they stand")
                            .arg(header));
    if (reading.damagedLines > 0) {
        constexpr qsizetype shown = 10;
        QStringList lines;
        for (const QString &line : reading.damagedLineTexts.first(std::min(shown, reading.damagedLineTexts.size())))
            lines.append(u'"' + line + u'"');
        problems.append(QStringLiteral("%1 line(s) without a setting Vorazar reads are damaged (%2%3)")
                            .arg(reading.damagedLines)
                            .arg(lines.join(QStringLiteral(", ")),
                                 reading.damagedLines > shown ? QStringLiteral(", …") : QString()));
    }
    if (problems.isEmpty() && !reading.cutAfter)
        return {};
    // Bytes that are not settings at all, such as a binary file: nothing of them is read.
    if (reading.values.isEmpty() && !problems.isEmpty()) {
        return {atLaunch ? QStringLiteral("no line of it reads as a setting; every setting is at its default")
                         : QStringLiteral("no line of it reads as a setting; Vorazar keeps the settings it holds")};
    }
    if (reading.cutAfter && !reading.lastLineKey)
        problems.append(QStringLiteral("it ends in a line cut before its '='"));
    return problems;
}

namespace {

qsizetype sharedStart(QByteArrayView text, QByteArrayView key)
{
    const qsizetype most = std::min(text.size(), key.size());
    qsizetype shared = 0;
    while (shared < most && text[shared] == key[shared])
        ++shared;
    return shared;
}

qsizetype sharedEnd(QByteArrayView text, QByteArrayView key)
{
    const qsizetype most = std::min(text.size(), key.size());
    qsizetype shared = 0;
    while (shared < most && text[text.size() - 1 - shared] == key[key.size() - 1 - shared])
        ++shared;
    return shared;
}

} // namespace

std::set<QString> SettingsUserDefaults::absentAtDamagedLines() const
{
    // A damaged line may hold a setting of ours: its "key=" stands in it, or a name before an '='
    // in it is one of ours that the damage changed in at most a few bytes, the rest standing at
    // its start and its end. Only those are named: a setting no damaged line holds was not in the
    // file.
    constexpr qsizetype changedBytes = 8;
    constexpr qsizetype leastStanding = 3;
    std::set<QString> absent;
    QList<std::pair<QString, QByteArray>> candidates;
    for (const QString &key : m_readKeys) {
        if (!key.contains(u'/') && !m_keysRead.contains(key) && !m_lineDamagedKeys.contains(key)
            && !m_usedInstead.contains(key) && !m_mentionedKeys.contains(key))
            candidates.append({key, key.toUtf8()});
    }
    QList<QByteArray> ours; // names that stand as written
    for (const QString &key : m_readKeys)
        ours.append(key.toUtf8());
    for (const QString &key : m_environment.keys)
        ours.append(key.toUtf8());
    const QByteArrayView text = m_known.text;
    SettingsIniFormat::forEachEntry(
        text, SettingsIniFormat::Cuts::endAtLine,
        [&](const SettingsIniFormat::Entry &entry) {
            const bool damaged = entry.damaged || entry.backslashAtEnd || entry.cutOpen || entry.lastWithoutBreak
                || entry.badKey || !entry.joined.isEmpty();
            if (!damaged)
                return;
            // The whole line, a comment after it included.
            qsizetype end = entry.end;
            while (end < text.size() && text[end] != '\n' && text[end] != '\r')
                ++end;
            const QByteArrayView line = text.sliced(entry.begin, end - entry.begin);
            for (const auto &[key, written] : candidates) {
                bool holds = line.contains(written + '=');
                for (qsizetype equals = line.indexOf('='); !holds && equals >= 0;
                     equals = line.indexOf('=', equals + 1)) {
                    const QByteArrayView before = line.first(equals).trimmed();
                    // A name of ours stands as it was written.
                    if (std::any_of(ours.begin(), ours.end(),
                                    [&](const QByteArray &name) { return before.endsWith(name); }))
                        continue;
                    qsizetype standing = sharedEnd(before, written);
                    if (equals == line.indexOf('='))
                        standing = std::min(written.size(), standing + sharedStart(before, written));
                    holds = standing >= std::max(written.size() - changedBytes, leastStanding);
                }
                if (!holds && line.indexOf('=') < 0) // its '=' changed too
                    holds = sharedStart(line, written) >= std::max(written.size() - changedBytes, leastStanding);
                if (holds)
                    absent.insert(key);
            }
        },
        m_environment.sections, m_environment.keys);
    return absent;
}

QString SettingsUserDefaults::damageAtLaunch() const
{
    QStringList parts = m_damageProblems;
    // What each value of a damaged line is now.
    QStringList now;
    for (const QString &key : m_lineDamagedKeys) {
        const auto used = m_usedInstead.find(key);
        if (used != m_usedInstead.end())
            now.append(QStringLiteral("for \"%1\" Vorazar uses %2").arg(key, used->second));
        else if (!m_damagedKeys.contains(key) && m_values.contains(key))
            now.append(QStringLiteral("\"%1\" is read from its line that reads").arg(key));
        else
            now.append(QStringLiteral("\"%1\" is left out").arg(key));
    }
    // What a reader uses in place of a value the damage took from the file.
    for (const auto &[key, used] : m_usedInstead) {
        if (!m_lineDamagedKeys.contains(key) && !m_damagedKeys.contains(key))
            now.append(QStringLiteral("for \"%1\" Vorazar uses %2").arg(key, used));
    }
    const std::set<QString> absent = absentAtDamagedLines();
    if (!absent.empty()) {
        now.append(QStringLiteral("of the settings a damaged line may have held, %1 are not in the file and take "
                                  "their defaults")
                       .arg(quotedKeys(QStringList(absent.begin(), absent.end()))));
    }
    if (!now.isEmpty())
        parts.append(now.join(QStringLiteral(", ")));
    if (!m_untoldMentions.isEmpty()) {
        parts.append(mentionsAtLaunch());
        m_untoldMentions.clear(); // told with the damage
    }
    if (m_cutAfter) {
        // Written in key order: the keys after the cut's that a reader asked for and the file lacks.
        QStringList lost;
        for (const QString &key : m_readKeys) {
            if (key > *m_cutAfter && !key.contains(u'/') && !m_keysRead.contains(key) && !m_usedInstead.contains(key))
                lost.append(key);
        }
        parts.append(QStringLiteral("the file was cut %1%2")
                         .arg(m_cutAfter->isEmpty() ? QStringLiteral("before its first setting")
                                                    : QStringLiteral("in or after the line of \"%1\"").arg(*m_cutAfter),
                              lost.isEmpty()
                                  ? QString()
                                  : QStringLiteral(", and of the settings after it %1 are not in it, so they take "
                                                   "their defaults")
                                        .arg(quotedKeys(lost, lost.size()))));
    }
    return describedDamage(parts);
}

QString SettingsUserDefaults::mentionsAtLaunch() const
{
    QStringList where;
    QStringList uses;
    for (const SettingsIniFormat::Mention &mention : m_untoldMentions) {
        where.append(QStringLiteral("\"%1\" in line %2 (\"%3\")").arg(mention.key).arg(mention.line).arg(mention.text));
        const auto used = m_usedInstead.find(mention.key);
        uses.append(used != m_usedInstead.end()
                        ? QStringLiteral("for \"%1\" Vorazar uses %2").arg(mention.key, used->second)
                        : QStringLiteral("\"%1\" takes its default").arg(mention.key));
    }
    return QStringLiteral("the setting(s) %1 stand only inside another line, on no line of their own, so they are "
                          "not read from it: %2")
        .arg(where.join(QStringLiteral(", ")), uses.join(QStringLiteral(", ")));
}

void SettingsUserDefaults::tellMentions()
{
    // A damaged file is kept aside: its note names them.
    if (m_untoldMentions.isEmpty() || !m_known.damage.isEmpty() || m_known.keptAside)
        return;
    const QString told = mentionsAtLaunch();
    QList<SettingsFileText::Line> lines;
    for (const SettingsIniFormat::Mention &mention : std::as_const(m_untoldMentions)) {
        const SettingsFileText::Line line{mention.line, physicalLine(m_known.text, mention.line)};
        if (!lines.contains(line))
            lines.append(line);
    }
    m_untoldMentions.clear();
    if (m_environment.readOnly) {
        qCWarning(lcPreferences).noquote() << QStringLiteral("settings file %1: %2").arg(m_filePath, told);
        return;
    }
    const QString name = QFileInfo(m_filePath).fileName();
    appendAside(QStringLiteral("kept from %1: line(s) %2, which hold a setting on no line of its own")
                    .arg(name, lineNumbers(lines)),
                lines);
    qCWarning(lcPreferences).noquote() << QStringLiteral("settings file %1: %2; the line(s) are kept in %3")
                                              .arg(m_filePath, told, ignoredLinesFilePath());
    tell({Notice::Kind::notRead, QStringLiteral("Setting not read"),
          QStringLiteral("Vorazar read its settings file %1, where %2. The line(s) are kept in %3.")
              .arg(m_filePath, told, ignoredLinesFilePath())});
}

QVariantList SettingsUserDefaults::earlierStoredValues(const QString &key) const
{
    load();
    // Only of the file as read, before anything changed the key.
    if (m_known.kind != DiskFile::Kind::text || m_known.keptAside || m_changedKeys.contains(key)
        || m_damagedKeys.contains(key))
        return {};
    QVariantList values = m_earlier.value(key);
    for (QVariant &value : values) {
        if (value.typeId() == QMetaType::QVariantList && value.toList().size() == 1)
            value = value.toList().first();
    }
    return values;
}

void SettingsUserDefaults::earlierValueTaken(const QString &key, const QString &problem, const QVariant &earlier)
{
    load();
    if (m_known.kind != DiskFile::Kind::text || m_known.keptAside || m_changedKeys.contains(key))
        return;
    m_foundDamaged = true;
    m_earlier.remove(key);
    QString line;
    if (const auto lines = SettingsFileText::linesOfKey(m_known.text, key); !lines.isEmpty())
        line = QStringLiteral(" in its last line \"%1\"").arg(SettingsIniFormat::shownLine(lines.last().text));
    m_damageProblems.append(QStringLiteral("the value of \"%1\"%2 does not read (%3); Vorazar uses %4, the value of an "
                                           "earlier line of it")
                                .arg(key, line, problem, SettingsIniFormat::shownLine(earlier.toString().toUtf8())));
    m_known.damage = describedDamage(m_damageProblems);
    if (m_environment.readOnly)
        return;
    m_values.insert(key, SettingsIniFormat::storedForm(earlier)); // written in place of the file's lines
    m_ignoredLines.clear(); // kept with the whole file
    m_repairDue = true;
    scheduleRepair();
}

QString SettingsUserDefaults::describedDamage(const QStringList &problems)
{
    return problems.join(QStringLiteral("; "));
}

void SettingsUserDefaults::valueDamaged(const QString &key, const QString &problem, const QString &usedInstead)
{
    load();
    // Only a value as read from the file: it is kept with the file, and the rewrite leaves it out.
    if (m_known.kind != DiskFile::Kind::text || m_known.keptAside || m_changedKeys.contains(key))
        return;
    // What its reader uses now, the last word kept: said of a damaged line's value, or of one the
    // damage took from the file.
    if (!usedInstead.isEmpty() && (m_lineDamagedKeys.contains(key) || !m_values.contains(key)))
        m_usedInstead.insert_or_assign(key, usedInstead);
    if (!m_values.contains(key) || m_damagedKeys.contains(key))
        return;
    m_damagedKeys.insert(key);
    m_foundDamaged = true;
    // The last line, without its line break, does not read: the file was cut in it.
    if (key == m_lastLineKey && !m_cutAfter)
        m_cutAfter = key;
    // A line that took in the next one (its line break gone) shows the setting it took.
    QString line;
    if (const auto lines = SettingsFileText::linesOfKey(m_known.text, key);
        !lines.isEmpty() && lines.last().text.count('=') > 1)
        line = QStringLiteral(" in the line \"%1\"").arg(SettingsIniFormat::shownLine(lines.last().text));
    m_damageProblems.append(usedInstead.isEmpty()
                                ? QStringLiteral("the value of \"%1\" %2%3").arg(key, problem, line)
                                : QStringLiteral("the value of \"%1\" does not read (%2)%3; Vorazar uses %4")
                                      .arg(key, problem, line, usedInstead));
    m_known.damage = describedDamage(m_damageProblems);
    if (m_environment.readOnly)
        return;
    m_values.remove(key);
    m_ignoredLines.clear(); // kept with the whole file
    m_repairDue = true;
    scheduleRepair();
}

bool SettingsUserDefaults::storedValuesFoundDamaged() const
{
    load();
    return m_foundDamaged;
}

bool SettingsUserDefaults::damageTook(const QString &key) const
{
    load();
    if (m_mentionedKeys.contains(key))
        return true;
    if (!m_foundDamaged)
        return false;
    if (m_known.kind != DiskFile::Kind::text)
        return true; // nothing of it was read
    if (m_damagedKeys.contains(key) || m_lineDamagedKeys.contains(key))
        return true;
    if (m_cutAfter && *m_cutAfter < key && !m_keysRead.contains(key))
        return true;
    return !m_keysRead.contains(key) && absentAtDamagedLines().contains(key);
}

namespace {

// JSON text held as a string or data, which the store reads as an object or an array.
bool holdsJson(const QVariant &value)
{
    const int type = value.typeId();
    if (type != QMetaType::QString && type != QMetaType::QByteArray)
        return false;
    const QByteArray text = value.toByteArray().trimmed();
    if (!text.startsWith('{') && !text.startsWith('['))
        return false;
    QJsonParseError error;
    QJsonDocument::fromJson(text, &error);
    return error.error == QJsonParseError::NoError;
}

} // namespace

std::expected<void, QString> SettingsUserDefaults::adoptChanges(const DiskFile &disk)
{
    if (disk.kind != DiskFile::Kind::text)
        return std::unexpected(disk.problem);
    // A value cut off or refused is damage; the settings on the other lines are still theirs.
    const SettingsIniFormat::Reading theirs = SettingsIniFormat::read(disk.text, SettingsIniFormat::Cuts::endAtLine,
                                                                      m_environment.sections, m_environment.keys);
    QStringList problems = damageOf(theirs, false);
    // Written while running: what Vorazar holds stays in force and is written.
    const bool valuesLeftOut = !theirs.cutOpen.isEmpty() || !theirs.refused.isEmpty() || !theirs.damaged.isEmpty()
        || !theirs.backslashAtEnd.isEmpty() || !theirs.joined.isEmpty() || !theirs.badKeys.isEmpty();
    if (valuesLeftOut && !theirs.values.isEmpty())
        problems.append(QStringLiteral("Vorazar keeps the values it holds for them"));
    const QString damage = describedDamage(problems);
    const auto removedHere = [this](const QString &key) {
        return std::any_of(m_removedUnread.begin(), m_removedUnread.end(),
                           [&key](const QString &removed) { return key == removed || key.startsWith(removed + u'/'); });
    };
    // Their value wins for a key not changed here since the last write; a key they dropped stays.
    // A value that no longer reads as its kind is damage, not an edit.
    QVariantMap adopted;
    for (auto it = theirs.values.cbegin(); it != theirs.values.cend(); ++it) {
        if (m_changedKeys.contains(it.key()) || m_values.value(it.key()) == it.value() || removedHere(it.key()))
            continue;
        if (holdsJson(m_values.value(it.key())) && !holdsJson(it.value()))
            return std::unexpected(QStringLiteral("the value of \"%1\" is no longer JSON").arg(it.key()));
        adopted.insert(it.key(), it.value());
    }
    for (auto it = adopted.cbegin(); it != adopted.cend(); ++it)
        m_values.insert(it.key(), it.value());
    qCInfo(lcPreferences).noquote()
        << QStringLiteral("settings file %1 was changed by another program; its values of %2 are kept and "
                          "the settings Vorazar holds are written with them")
               .arg(m_filePath,
                    adopted.isEmpty() ? QStringLiteral("no key") : adopted.keys().join(QStringLiteral(", ")));
    if (!damage.isEmpty())
        return std::unexpected(damage); // kept aside whole, its ignored lines with it
    // The rewrite drops comments and what holds no setting: kept first, and said once.
    if (const auto ignored = SettingsFileText::ignoredLines(disk.text); !ignored.isEmpty()) {
        const QString name = QFileInfo(m_filePath).fileName();
        if (appendAside(droppedLinesHeading(name, ignored), ignored)) {
            qCWarning(lcPreferences).noquote()
                << QStringLiteral("settings file %1: line(s) %2 hold a comment or no setting; they are copied to %3 "
                                  "as the file is rewritten")
                       .arg(m_filePath, lineNumbers(ignored), ignoredLinesFilePath());
        }
    }
    return {};
}

std::expected<void, QString> SettingsUserDefaults::keepFileAside(const QString &path, const DiskFile &disk,
                                                                 const QString &reason)
{
    QString base = path;
    if (base.endsWith(QStringLiteral(".ini")))
        base.chop(4);
    base += QStringLiteral(".damaged-") + m_environment.now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString keptPath = base + QStringLiteral(".ini");
    for (int n = 2; QFileInfo::exists(keptPath) && n < 100; ++n)
        keptPath = base + QStringLiteral("-%1.ini").arg(n);
    if (const auto kept = m_environment.writer->keep(path, keptPath); !kept)
        return std::unexpected(
            QStringLiteral("the file there could not be kept aside as %1 (%2)").arg(keptPath, kept.error()));
    // Kept: it may be replaced now, also by a later try.
    m_known = disk;
    m_known.keptAside = true;
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("settings file %1 is damaged (%2); it is kept as %3 and replaced by the settings Vorazar "
                          "holds")
               .arg(m_filePath, reason, keptPath);
    tell({Notice::Kind::keptAside, QStringLiteral("Settings file kept aside"),
          QStringLiteral("Vorazar found its settings file damaged (%1), so it saved its own settings in its place. "
                         "The damaged file is kept as %2.")
              .arg(reason, keptPath)});
    return {};
}

void SettingsUserDefaults::failed(const QString &problem)
{
    // At quit no later try comes: writeAtQuit says what is lost, once.
    if (m_quitting) {
        if (!m_toldLostAtQuit)
            qCWarning(lcPreferences).noquote()
                << QStringLiteral("settings not saved to %1: %2").arg(m_filePath, problem);
        return;
    }
    if (!m_failing) {
        m_failing = true;
        qCWarning(lcPreferences).noquote() << QStringLiteral("settings not saved to %1: %2; tried again every %3 s")
                                                  .arg(m_filePath, problem)
                                                  .arg(retrySeconds);
        tell({Notice::Kind::notSaved, QStringLiteral("Settings not saved"),
              QStringLiteral("Vorazar cannot write its settings to %1: %2. Your changes stay in effect and are saved "
                             "as soon as the file can be written.")
                  .arg(m_filePath, problem)});
    }
    if (m_environment.scheduler && !m_writeTimer.isValid())
        scheduleWrite(retrySeconds);
}

void SettingsUserDefaults::tell(Notice notice) const
{
    // Told on a later turn: the domain's lock is held here.
    if (!m_environment.scheduler || !m_environment.tell)
        return;
    m_toTell.append(std::move(notice));
    if (!m_tellTimer.isValid() && !m_quitting) {
        m_tellTimer = m_environment.scheduler->after(0, [this] {
            m_tellTimer = {};
            for (const Notice &told : std::exchange(m_toTell, {}))
                m_environment.tell(told);
        });
    }
}

void SettingsUserDefaults::keepAsideBeforeWriting()
{
    load();
    const QString name = QFileInfo(m_filePath).fileName();
    if (!m_ignoredLines.isEmpty()) {
        appendAside(droppedLinesHeading(name, m_ignoredLines), m_ignoredLines);
        m_ignoredLines.clear();
    }
}

namespace {

// Every block of the ignored-lines file starts with a heading of this form.
constexpr QByteArrayView blockHeadingStart = "; kept from ";

// The blocks of the ignored-lines file, oldest first, each with its heading and final line break.
// Text before the first heading is a block of its own, unless the text was cut there.
QList<QByteArrayView> ignoredBlocks(QByteArrayView text, bool cutAtStart)
{
    QList<QByteArrayView> blocks;
    qsizetype begin = cutAtStart ? -1 : 0; // -1: before the first heading of a cut text
    for (qsizetype at = 0; at < text.size();) {
        if (text.sliced(at).startsWith(blockHeadingStart)) {
            if (begin >= 0 && at > begin)
                blocks.append(text.sliced(begin, at - begin));
            begin = at;
        }
        const qsizetype end = text.indexOf('\n', at);
        at = end < 0 ? text.size() : end + 1;
    }
    if (begin >= 0 && begin < text.size())
        blocks.append(text.sliced(begin));
    return blocks;
}

} // namespace

bool SettingsUserDefaults::appendAside(const QString &heading, const QList<SettingsFileText::Line> &lines)
{
    const QString path = ignoredLinesFilePath();
    QFile file(path);
    // Text kept by an earlier launch is not kept twice. The newest block is kept whole: it holds at
    // most a settings file's lines. Older ones are kept whole, newest first, within the bound.
    constexpr qint64 readLimit = maximumIgnoredLinesSize + maximumFileSize;
    QByteArray kept;
    bool cutAtStart = false;
    if (file.open(QIODevice::ReadOnly)) {
        cutAtStart = file.size() > readLimit;
        if (cutAtStart)
            file.seek(file.size() - readLimit);
        kept = file.read(readLimit);
        file.close();
    }
    QSet<QByteArrayView> keptLines;
    splitLines(kept, [&keptLines](QByteArrayView line) {
        keptLines.insert(line);
        return true;
    });
    const bool alreadyKept = std::all_of(lines.begin(), lines.end(), [&keptLines](const auto &line) {
        return splitLines(line.text, [&keptLines](QByteArrayView part) { return keptLines.contains(part); });
    });
    if (alreadyKept)
        return false;

    QByteArray block = "; " + heading.toUtf8() + '\n';
    for (const auto &line : lines)
        block += line.text + '\n';
    const QByteArray separator = !kept.isEmpty() && !kept.endsWith('\n') ? "\n" : "";
    std::expected<void, QString> written;
    if (!cutAtStart && kept.size() + separator.size() + block.size() <= maximumIgnoredLinesSize) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)
            || file.write(separator + block) != separator.size() + block.size())
            written = std::unexpected(file.errorString());
    } else {
        // Whole blocks, the newest first, replace the file.
        const QByteArray older = kept + separator;
        const QList<QByteArrayView> blocks = ignoredBlocks(older, cutAtStart);
        qsizetype size = block.size();
        qsizetype first = blocks.size();
        while (first > 0 && size + blocks[first - 1].size() <= maximumIgnoredLinesSize)
            size += blocks[--first].size();
        QByteArray text;
        text.reserve(size);
        for (qsizetype i = first; i < blocks.size(); ++i)
            text += blocks[i];
        text += block;
        written = m_environment.writer->write(path, text);
    }
    if (!written) {
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("cannot copy unreadable settings to %1: %2; they are lost as %3 is rewritten")
                   .arg(path, written.error(), m_filePath);
        return false;
    }
    return true;
}

// A one-element list is the one shape QSettings writes in its typed binary form for any value;
// see the class comment. Reading unwraps it again.
QVariant SettingsUserDefaults::storedValue(const QString &key) const
{
    load();
    m_readKeys.insert(key);
    if (m_damagedKeys.contains(key))
        return QVariantMap(); // no typed read takes it
    const QVariant raw = m_values.value(key);
    if (raw.typeId() == QMetaType::QVariantList) {
        const QVariantList list = raw.toList();
        if (list.size() == 1)
            return list.first();
    }
    return raw;
}

std::optional<QString> SettingsUserDefaults::refusal(const QVariant &) const
{
    if (m_environment.readOnly)
        return QStringLiteral("%1 is only read here").arg(m_filePath);
    return std::nullopt; // every domain refuses what a settings file cannot hold (UserDefaults::set)
}

void SettingsUserDefaults::storeValue(const QString &key, const QVariant &value)
{
    load();
    m_damagedKeys.erase(key);
    m_mentionedKeys.erase(key);
    const QVariant stored = SettingsIniFormat::storedForm(value);
    const auto held = m_values.constFind(key);
    if (held != m_values.cend() && held->typeId() == stored.typeId() && *held == stored)
        return; // the value it holds: nothing to write
    keepAsideBeforeWriting();
    m_values.insert(key, stored);
    m_changedKeys.insert(key);
    changed();
}

void SettingsUserDefaults::removeStoredValue(const QString &key)
{
    load();
    if (m_environment.readOnly) {
        qCCritical(lcPreferences).noquote()
            << QStringLiteral("setting \"%1\" not removed: %2 is only read here").arg(key, m_filePath);
        return;
    }
    // A key names its group's keys too, as QSettings::remove does.
    const QString group = key + QLatin1Char('/');
    std::erase_if(m_damagedKeys, [&](const QString &damaged) { return damaged == key || damaged.startsWith(group); });
    if (m_known.kind == DiskFile::Kind::notRead) {
        // The file may hold it: removed from it once it reads.
        m_removedUnread.insert(key);
        m_changedKeys.insert(key);
        m_values.removeIf([&](const auto &entry) { return entry.key() == key || entry.key().startsWith(group); });
        changed();
        return;
    }
    if (std::none_of(m_values.keyBegin(), m_values.keyEnd(),
                     [&](const QString &stored) { return stored == key || stored.startsWith(group); }))
        return;
    keepAsideBeforeWriting();
    const qsizetype removed = m_values.removeIf([&](const auto &entry) {
        const bool named = entry.key() == key || entry.key().startsWith(group);
        if (named)
            m_changedKeys.insert(entry.key());
        return named;
    });
    if (removed > 0)
        changed();
}

QStringList SettingsUserDefaults::storedKeyList() const
{
    load();
    return m_values.keys();
}

bool SettingsUserDefaults::flush() { return write(); }

} // namespace Vorazar
