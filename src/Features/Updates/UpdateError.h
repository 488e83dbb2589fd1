#pragma once

#include <QString>

namespace Vorazar {

// Why a step of an update (the feed, the download, the check, the installer) failed, in words
// for the user. The fields a kind does not use stay empty.
struct UpdateError {
    enum class Kind {
        // The feed.
        feedTooLarge,
        feedNotRss,
        feedNotXml, // reason, number: the line
        feedWithoutChannel,
        feedNotHttps,
        notSetUp,
        // The transfer.
        network, // reason: the network's own words
        serverAnswered, // number: the HTTP status
        addressNotHttps,
        redirectLeftHttps,
        answerTooLarge,
        // The package on disk.
        unreadable, // reason
        notStatedLength, // number: the stated length
        signatureInvalid,
        noCacheFolder,
        cannotMake, // path, reason when the system gave one
        notOurFolder, // path
        cannotMakePrivate, // path, reason
        lengthRefused, // number
        noFreeName, // path: the folder
        downloadClosed,
        largerThanStated,
        cannotWrite, // reason when the system gave one
        wrongLength, // number: received, stated
        // The installer.
        noInstaller,
        installerNotRun, // path: the program, reason
        installerEndedAbnormally, // path: the program
        passwordNotGiven,
        notAuthorised,
        changedAfterCheck,
        noLongerReadable,
        notCopied,
        installerStatus, // number: the exit status
    };

    Kind kind = Kind::notSetUp;
    QString path;
    QString reason;
    qint64 number = 0;
    qint64 stated = 0;

    static UpdateError of(Kind kind) { return {kind, {}, {}, 0, 0}; }
    static UpdateError feedNotXml(QString reason, qint64 line) { return {Kind::feedNotXml, {}, reason, line, 0}; }
    static UpdateError network(QString reason) { return {Kind::network, {}, reason, 0, 0}; }
    static UpdateError serverAnswered(int status) { return {Kind::serverAnswered, {}, {}, status, 0}; }
    static UpdateError unreadable(QString reason) { return {Kind::unreadable, {}, reason, 0, 0}; }
    static UpdateError notStatedLength(qint64 length) { return {Kind::notStatedLength, {}, {}, length, 0}; }
    static UpdateError cannotMake(QString path, QString reason = {}) { return {Kind::cannotMake, path, reason, 0, 0}; }
    static UpdateError notOurFolder(QString path) { return {Kind::notOurFolder, path, {}, 0, 0}; }
    static UpdateError cannotMakePrivate(QString path, QString reason)
    {
        return {Kind::cannotMakePrivate, path, reason, 0, 0};
    }
    static UpdateError lengthRefused(qint64 length) { return {Kind::lengthRefused, {}, {}, length, 0}; }
    static UpdateError noFreeName(QString folder) { return {Kind::noFreeName, folder, {}, 0, 0}; }
    static UpdateError cannotWrite(QString reason = {}) { return {Kind::cannotWrite, {}, reason, 0, 0}; }
    static UpdateError wrongLength(qint64 received, qint64 stated)
    {
        return {Kind::wrongLength, {}, {}, received, stated};
    }
    static UpdateError installerNotRun(QString program, QString reason)
    {
        return {Kind::installerNotRun, program, reason, 0, 0};
    }
    static UpdateError installerEndedAbnormally(QString program)
    {
        return {Kind::installerEndedAbnormally, program, {}, 0, 0};
    }
    static UpdateError installerStatus(int status) { return {Kind::installerStatus, {}, {}, status, 0}; }

    QString description() const;

    bool operator==(const UpdateError &) const = default;
};

} // namespace Vorazar
