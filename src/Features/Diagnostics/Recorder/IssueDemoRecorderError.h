#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace Vorazar {

// Why a recording could not be set up or written, for the user.
struct IssueDemoRecorderError {
    enum class Kind {
        cannotCreateFile,
        insufficientDiskSpace,
        missingSession,
        cannotEncodeScreenshot,
    };

    Kind kind = Kind::missingSession;
    QString fileName;             // cannotCreateFile
    std::int64_t requiredBytes = 0; // insufficientDiskSpace

    static IssueDemoRecorderError cannotCreateFile(QString fileName) { return {Kind::cannotCreateFile, fileName, 0}; }
    static IssueDemoRecorderError insufficientDiskSpace(std::int64_t required)
    {
        return {Kind::insufficientDiskSpace, {}, required};
    }
    static IssueDemoRecorderError missingSession() { return {Kind::missingSession, {}, 0}; }
    static IssueDemoRecorderError cannotEncodeScreenshot() { return {Kind::cannotEncodeScreenshot, {}, 0}; }

    QString description(const QLocale &locale = QLocale()) const;

    bool operator==(const IssueDemoRecorderError &) const = default;
};

// A byte count as the file viewer shows it: decimal units, three significant digits
// ("128 MB", "1.5 GB" in English), in the locale's own digits.
QString issueDemoByteCountText(std::int64_t bytes, const QLocale &locale = QLocale());

} // namespace Vorazar
