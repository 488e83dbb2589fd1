/*
 * Turns a failed update step into one sentence fragment for the user. The error's kind picks the
 * text, and the path, reason and two numbers fill its gaps. Nothing is looked up or changed here,
 * so the text is only as complete as the fields the error was built with. The fixed wording starts
 * in lower case and ends without a full stop.
 */
#include "Features/Updates/UpdateError.h"

namespace Vorazar {

QString UpdateError::description() const
{
    // A system's own reason follows after a colon when there is one.
    const auto withReason = [this](const QString &text) {
        // Both values go in with one arg call, so a percent sign in a path or system message is
        // not taken for another gap. cannotMake with path "/a/b" and reason "Permission denied"
        // gives "/a/b cannot be made: Permission denied"; with no reason it ends at "made".
        return reason.isEmpty() ? text : QStringLiteral("%1: %2").arg(text, reason);
    };
    switch (kind) {
    case Kind::feedTooLarge:
        return QStringLiteral("the update feed is larger than 1 MiB");
    case Kind::feedNotRss:
        return QStringLiteral("the update feed is not an RSS feed");
    case Kind::feedNotXml:
        return QStringLiteral("the update feed is not valid XML: %1 (line %2)").arg(reason).arg(number);
    case Kind::feedWithoutChannel:
        return QStringLiteral("the update feed has no channel");
    case Kind::feedNotHttps:
        return QStringLiteral("the update feed is not an https address");
    case Kind::notSetUp:
        return QStringLiteral("the updater is not set up");
    case Kind::network:
        // The reason stands alone here, so an empty one gives an empty description.
        return reason;
    case Kind::serverAnswered:
        return QStringLiteral("the server answered %1").arg(number);
    case Kind::addressNotHttps:
        return QStringLiteral("its address is not https");
    case Kind::redirectLeftHttps:
        return QStringLiteral("a redirect left https");
    case Kind::answerTooLarge:
        return QStringLiteral("the answer is larger than allowed");
    case Kind::unreadable:
        return withReason(QStringLiteral("the update cannot be read"));
    case Kind::notStatedLength:
        // The number is the length that was expected, not the size that was found.
        return QStringLiteral("the update is not the %1 bytes that were stated").arg(number);
    case Kind::signatureInvalid:
        return QStringLiteral("the update's signature does not verify");
    case Kind::noCacheFolder:
        return QStringLiteral("no cache folder for updates");
    case Kind::cannotMake:
        return withReason(QStringLiteral("%1 cannot be made").arg(path));
    case Kind::notOurFolder:
        return QStringLiteral("%1 is not a folder of ours").arg(path);
    case Kind::cannotMakePrivate:
        return withReason(QStringLiteral("%1 cannot be made private").arg(path));
    case Kind::lengthRefused:
        return QStringLiteral("the update's stated length %1 is refused").arg(number);
    case Kind::noFreeName:
        return QStringLiteral("no free file name in %1").arg(path);
    case Kind::downloadClosed:
        return QStringLiteral("the download is closed");
    case Kind::largerThanStated:
        return QStringLiteral("the update is larger than its stated length");
    case Kind::cannotWrite:
        return withReason(QStringLiteral("the update cannot be written"));
    case Kind::wrongLength:
        // The received count comes first: wrongLength(900, 1000) reads "the update is 900 bytes,
        // not the stated 1000".
        return QStringLiteral("the update is %1 bytes, not the stated %2").arg(number).arg(stated);
    case Kind::noInstaller:
        return QStringLiteral("no installer was given");
    case Kind::installerNotRun:
        return QStringLiteral("%1 could not be run (%2)").arg(path, reason);
    case Kind::installerEndedAbnormally:
        return QStringLiteral("%1 ended abnormally").arg(path);
    case Kind::passwordNotGiven:
        return QStringLiteral("the administrator password was not given");
    case Kind::notAuthorised:
        return QStringLiteral("the system did not authorise the installation");
    case Kind::changedAfterCheck:
        return QStringLiteral("the update changed after it was checked");
    case Kind::noLongerReadable:
        return QStringLiteral("the update could no longer be read");
    case Kind::notCopied:
        return QStringLiteral("the update could not be copied for the installer");
    case Kind::installerStatus:
        return QStringLiteral("the package installer ended with status %1").arg(number);
    }
    // The switch has no default, so a compiler can warn when a new kind lacks a text. Only a value
    // outside the enumerators gets here.
    return {};
}

} // namespace Vorazar
