/*
 * Turns a recorder failure into the text shown to the user. The description picks its wording from
 * the kind and fills in the file name or byte count, while kinds passed on from other parts show
 * their cause as it came. Byte counts are cut to three significant digits and written in the
 * locale's own form.
 */
#include "Features/Diagnostics/Recorder/IssueDemoRecorderError.h"

#include "Features/Diagnostics/Recorder/IssueDemoFileManager.h"

#include <cmath>

namespace Vorazar {

QString issueDemoByteCountText(std::int64_t bytes, const QLocale &locale)
{
    double value = std::abs(double(bytes));
    int power = 0;
    while (value >= 1000 && power < 6) {
        value /= 1000;
        ++power;
    }
    // The digits after the point bring the total to three: 1,500,000,000 is divided down to 1.5
    // and gets two, 12.3 gets one and 128 gets none.
    const int precision = power == 0 || value >= 100 ? 0 : value >= 10 ? 1 : 2;
    QString text = locale.formattedDataSize(bytes, precision, QLocale::DataSizeSIFormat);
    // "1.50 GB" reads "1.5 GB": trailing zeros of the fraction go, and a bare decimal point.
    const QString point = locale.decimalPoint();
    const qsizetype pointAt = text.indexOf(point);
    if (pointAt >= 0) {
        qsizetype end = pointAt + point.size();
        while (end < text.size() && text[end].isDigit())
            ++end;
        qsizetype cut = end;
        while (cut > pointAt + point.size() && text[cut - 1] == locale.zeroDigit().front())
            --cut;
        // Nothing but zeros followed the point, so the point goes too: "2.00 GB" becomes "2 GB".
        if (cut == pointAt + point.size())
            cut = pointAt;
        text.remove(cut, end - cut);
    }
    return text;
}

IssueDemoRecorderError IssueDemoRecorderError::fileOperation(const IssueDemoFileError &error)
{
    return passedOn(Kind::fileOperation, error.description());
}

QString IssueDemoRecorderError::description(const QLocale &locale) const
{
    switch (kind) {
    case Kind::cannotCreateFile:
        if (cause.isEmpty())
            return QStringLiteral("Could not create %1.").arg(fileName);
        // The cause is joined on after arg has run, so a "%1" inside a system message is not taken
        // for a placeholder.
        return QStringLiteral("Could not create %1.").arg(fileName) + QLatin1Char(' ') + cause;
    case Kind::insufficientDiskSpace:
        return QStringLiteral("At least %1 of available disk space is required to record an issue demo on this "
                              "display setup.")
            .arg(issueDemoByteCountText(requiredBytes, locale));
    case Kind::missingSession:
        return QStringLiteral("The issue demo session is unavailable.");
    case Kind::cannotEncodeScreenshot:
        return QStringLiteral("A marker screenshot could not be encoded.");
    case Kind::dataFolderMissing:
        return QStringLiteral("The user's data folder could not be found.");
    case Kind::fileOperation:
    case Kind::encoding:
    case Kind::screenCapture:
    case Kind::screenRecording:
    case Kind::archive:
        return cause;
    }
    return {};
}

} // namespace Vorazar
