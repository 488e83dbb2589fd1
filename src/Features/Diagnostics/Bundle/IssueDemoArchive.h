#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <expected>

namespace Vorazar {

// Why a session folder could not be zipped.
struct IssueDemoArchiveError {
    QString message;

    // "Archive creation failed: " followed by the message.
    QString description() const;
    bool operator==(const IssueDemoArchiveError &) const = default;
};

// Packs a session folder into a zip whose entries start with the folder's own name, folders
// included. Videos and images are stored, everything else deflated. The walk never follows a
// link: links and special files are left out. The destination must not exist yet; it is created
// with mode 0600. What was written before a failure stays at the destination.
namespace IssueDemoArchive {

// Does the work on the calling thread.
std::expected<void, IssueDemoArchiveError> write(const QString &sourceFolder, const QString &destination);
// Runs write() on a worker thread; the caller's thread stays free while it waits.
QCoro::Task<std::expected<void, IssueDemoArchiveError>> create(QString sourceFolder, QString destination);

} // namespace IssueDemoArchive

} // namespace Vorazar
