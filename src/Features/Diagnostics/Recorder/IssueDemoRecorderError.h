#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace Vorazar {

struct IssueDemoFileError;

// Why a recording could not be set up, written, finalized or recovered, for the user.
struct IssueDemoRecorderError {
    enum class Kind {
        cannotCreateFile,
        insufficientDiskSpace,
        missingSession,
        cannotEncodeScreenshot,
        dataFolderMissing,
        // Another part's failure, described in its own words (the cause).
        fileOperation,
        encoding,
        screenCapture,
        screenRecording,
        archive,
    };

    Kind kind = Kind::missingSession;
    QString fileName; // cannotCreateFile
    std::int64_t requiredBytes = 0; // insufficientDiskSpace
    QString cause; // cannotCreateFile (when the system gave one) and the passed-on kinds

    static IssueDemoRecorderError cannotCreateFile(QString fileName, QString cause = {})
    {
        return {Kind::cannotCreateFile, fileName, 0, cause};
    }
    static IssueDemoRecorderError insufficientDiskSpace(std::int64_t required)
    {
        return {Kind::insufficientDiskSpace, {}, required, {}};
    }
    static IssueDemoRecorderError missingSession() { return {Kind::missingSession, {}, 0, {}}; }
    static IssueDemoRecorderError cannotEncodeScreenshot() { return {Kind::cannotEncodeScreenshot, {}, 0, {}}; }
    static IssueDemoRecorderError dataFolderMissing() { return {Kind::dataFolderMissing, {}, 0, {}}; }
    static IssueDemoRecorderError passedOn(Kind kind, QString cause) { return {kind, {}, 0, cause}; }
    static IssueDemoRecorderError fileOperation(const IssueDemoFileError &error);

    QString description(const QLocale &locale = QLocale()) const;

    bool operator==(const IssueDemoRecorderError &) const = default;
};

// A byte count as the file viewer shows it: decimal units, three significant digits
// ("128 MB", "1.5 GB" in English), in the locale's own digits.
QString issueDemoByteCountText(std::int64_t bytes, const QLocale &locale = QLocale());

} // namespace Vorazar
