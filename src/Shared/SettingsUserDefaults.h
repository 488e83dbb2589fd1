#pragma once

#include "Shared/Scheduler.h"
#include "Shared/SettingsFileNotice.h"
#include "Shared/SettingsFileText.h"
#include "Shared/SettingsIniFormat.h"
#include "Shared/UserDefaults.h"

#include <QDateTime>
#include <QString>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace Vorazar {

class SettingsFileWriter;

enum class UserDefaultsError {
    invalidBundleIdentifier,
    noConfigurationFolder,
};

QString toString(UserDefaultsError error);
QString description(UserDefaultsError error);

// A user-defaults domain stored in an INI file in the dialect QSettings reads and writes, one file
// per bundle identifier under the XDG config folder. The file is read on first use, not on
// construction; its text is read and made in memory (see SettingsIniFormat), so a full or unusable
// temporary folder changes nothing.
//
// Strings, booleans ("true", "false") and finite numbers are written as plain text a person can
// read and edit; they read back as strings, which the typed reads convert. Byte arrays are written
// in QSettings' own form, and every other value (dates, lists, dictionaries) in its typed binary
// form, because its INI text form loses the type of one-element and empty lists. Values written
// in the typed form by earlier versions still read as what they hold. Setting a key to the value
// it holds changes nothing and writes nothing.
//
// The domain holds every value in memory and writes them all at once, to a temporary file beside
// the file, renamed over it. Before each write it reads the file again. Where another program
// changed it since the domain last read or wrote it, its values of keys not changed here since
// are taken (a key it dropped stays), whatever else the file holds. A file too large to be
// settings, or that is damaged (a quoted value cut open or holding a raw line break, a typed value
// the reader refuses, a line that is not text, text that no longer parses as JSON where the
// domain holds JSON, or where the reader says so at launch: reportDamagedValue), is kept aside
// whole first, as "<domain>.damaged-<time>.ini", and the user is told where, once. Of a damaged
// file every other setting on a line of its own is read, whether at launch or while running (see
// SettingsIniFormat::Cuts::endAtLine); one read at launch is kept aside and replaced with them on
// the next turn, without the damaged values. A file that cannot be read at all
// (a permission, a read error) is never written over: the changes stay pending, as after a
// failed write, and keys removed meanwhile are removed from it once it reads. A write that fails
// is told once, logged once, tried again every retrySeconds and at the end.
//
// Nothing a person wrote is lost when the file is rewritten: lines that hold a comment (also one
// after a value) or no setting (QSettings' dialect drops them) and damaged values are appended
// as written to "<domain>.ignored-lines.ini" beside the
// file, before the first write that would lose them, as a block under a heading. Text already
// there is not appended again; the file keeps whole blocks, the newest first, within
// maximumIgnoredLinesSize bytes, and the newest block whole whatever its size (at most a settings
// file's lines).
//
// A domain opened readOnly (another copy's settings) reads the file as above and never writes,
// renames or keeps aside anything: a change is refused, and damage is only logged.
class SettingsUserDefaults final : public UserDefaults {
public:
    using Notice = SettingsFileNotice;
    using Tell = std::function<void(const Notice &)>;
    struct Environment {
        // With a scheduler, changes are written together on a later turn, a failed write is tried
        // again after retrySeconds, and the user is told; changes must then come from the
        // scheduler's thread. Without one, synchronize() and the end write them, and problems are
        // only logged.
        Scheduler *scheduler = nullptr;
        // None: the disk.
        SettingsFileWriter *writer = nullptr;
        // Names the files kept aside; none: the system clock.
        std::function<QDateTime()> now;
        Tell tell;
        // Another copy's settings: read, and never written, renamed or kept aside; a change is
        // refused.
        bool readOnly = false;
        // The sections of the keys this version writes ("" for [General]); a header of another is
        // damage of its line (see SettingsIniFormat::read). Every key of ours is in [General].
        // None: any section.
        std::optional<QStringList> sections = QStringList{QString()};
        // The keys this version reads: a value that holds a "key=" of one of them took in another
        // line, and is damage naming every key it holds; one that stands only inside a comment,
        // on no line of its own, is told once and read as damage that took its line would leave
        // it (see SettingsIniFormat::read).
        QStringList keys;
    };
    static constexpr double retrySeconds = 5;
    // A larger file is no settings file of ours: it is kept aside unread.
    static constexpr qint64 maximumFileSize = 4 * 1024 * 1024;
    // The ignored-lines file keeps its newest whole blocks up to this size.
    static constexpr qint64 maximumIgnoredLinesSize = maximumFileSize;

    explicit SettingsUserDefaults(QString filePath);
    SettingsUserDefaults(QString filePath, Environment environment);
    ~SettingsUserDefaults() override; // writes pending changes

    QString filePath() const { return m_filePath; }
    // "<domain>.ignored-lines.ini" beside the settings file.
    QString ignoredLinesFilePath() const;
    // Changes not yet on disk: a write is due or failed.
    bool hasUnsavedChanges() const;
    // The application quits while its log and tray still take messages: writes the pending
    // changes now, and where that fails, logs that they are lost and tells the user at once.
    void writeAtQuit();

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
    std::optional<QString> refusal(const QVariant &value) const override;
    void valueDamaged(const QString &key, const QString &problem, const QString &usedInstead) override;
    bool storedValuesFoundDamaged() const override;
    bool damageTook(const QString &key) const override;
    QVariantList earlierStoredValues(const QString &key) const override;
    void earlierValueTaken(const QString &key, const QString &problem, const QVariant &earlier) override;
    bool storedValuesReadable() const override;
    bool readAgain() override;

private:
    // The file as found on disk.
    struct DiskFile {
        enum class Kind {
            absent,
            text,
            unreadable, // bytes that are not settings: too many
            notRead, // the system could not read it (a permission, a read error): never replaced
            other, // a directory or a device: never replaced
        };
        Kind kind = Kind::absent;
        QByteArray text;
        QString problem;
        // Text holding a damaged value (cut off, or refused by the reader): why. Known only once
        // kept aside.
        QString damage;
        bool keptAside = false; // kept by the domain, so it may be replaced
    };
    DiskFile readDisk(const QString &path) const;

    // Reads the file once.
    void load() const;
    void changed();
    void scheduleWrite(double seconds);
    // A damaged file read at launch: kept aside and replaced on the next turn. Loading runs from
    // const reads.
    void scheduleRepair() const;
    // Writes every value if any changed; false when the write failed.
    bool write();
    // The file is as the domain last read or wrote it, or holds nothing to lose.
    bool isKnown(const DiskFile &disk) const;
    // Why the settings read from a file are damaged, line by line; none where they are not.
    static QStringList damageOf(const SettingsIniFormat::Reading &reading, bool atLaunch);
    static QString describedDamage(const QStringList &problems);
    // The damage of the file read at launch, with what each damaged value is now: what its reader
    // uses in its place, and the settings a cut lost.
    QString damageAtLaunch() const;
    // The keys a reader asked for that are not on a line of their own that reads in the file read
    // at launch and that a damaged line holds: its "key=", or a name the damage changed.
    std::set<QString> absentAtDamagedLines() const;
    // The keys of ours the file read at launch holds only inside a comment, with their lines, as
    // told: what each reader uses in their place.
    QString mentionsAtLaunch() const;
    // Tells once the keys of ours found only inside a comment of the file read at launch, an
    // undamaged one, and keeps their lines with the ignored lines. Runs after the readers' first
    // reads, so that what they use is told.
    void tellMentions();
    // Takes the values another program wrote into a file that reads as settings; why not for one
    // whose bytes are not settings or that is damaged, whose settings on other lines it takes.
    std::expected<void, QString> adoptChanges(const DiskFile &disk);
    // Gives the file at `path`, which cannot be taken for `reason`, a name of its own beside it.
    std::expected<void, QString> keepFileAside(const QString &path, const DiskFile &disk, const QString &reason);
    void failed(const QString &problem);
    void tell(Notice notice) const;
    // Appends the lines a write would lose: those that hold a comment or no setting.
    void keepAsideBeforeWriting();
    // True when it appended them; false when they were kept already or could not be.
    bool appendAside(const QString &heading, const QList<SettingsFileText::Line> &lines);

    QString m_filePath;
    Environment m_environment;
    std::unique_ptr<SettingsFileWriter> m_diskWriter; // when none was given
    mutable bool m_loaded = false;
    mutable QVariantMap m_values; // as QSettings holds them
    // What the domain last read from or wrote to the file.
    mutable DiskFile m_known;
    std::set<QString> m_changedKeys; // since the last write
    // Keys removed while the file could not be read: removed from it, with their groups, once it reads.
    std::set<QString> m_removedUnread;
    mutable bool m_repairDue = false; // the file read at launch is damaged: it is replaced with what was read
    // Keys whose value the file read at launch holds damaged, on no line of theirs that reads:
    // they read as a value no typed read takes, so that each takes its default as an unreadable
    // value does, until they are set.
    mutable std::set<QString> m_damagedKeys;
    mutable QStringList m_damageProblems; // of the file as read, until it is kept aside
    mutable std::set<QString> m_lineDamagedKeys; // of the file as read: a line of theirs is damaged
    mutable std::map<QString, QString> m_usedInstead; // by the readers of damaged values
    mutable std::optional<QString> m_cutAfter; // the file read was cut (Reading::cutAfter)
    // The key of the file's last line, which ends without a line break: where its value does not
    // read, the file was cut in it.
    mutable std::optional<QString> m_lastLineKey;
    mutable std::set<QString> m_readKeys; // every key a reader asked for
    // Of the file read at launch: keys of ours only inside a comment, which the readers take as
    // damage that took their line; those not told at an earlier launch, with their lines.
    mutable std::set<QString> m_mentionedKeys;
    mutable QList<SettingsIniFormat::Mention> m_untoldMentions;
    mutable TimerId m_mentionTimer;
    // Of the file read at launch: the values of earlier lines of a key set on several.
    mutable QMap<QString, QVariantList> m_earlier;
    mutable std::set<QString> m_keysRead; // of the damaged file read at launch: the keys it holds
    mutable bool m_foundDamaged = false; // the file read held damaged values
    mutable bool m_failing = false; // told; until a write succeeds
    bool m_quitting = false; // notices wait for writeAtQuit, which tells them itself
    bool m_toldLostAtQuit = false;
    mutable TimerId m_writeTimer;
    mutable TimerId m_tellTimer;
    mutable QList<Notice> m_toTell;
    // Until the first write: the lines QSettings will drop then.
    mutable QList<SettingsFileText::Line> m_ignoredLines;
};

} // namespace Vorazar
