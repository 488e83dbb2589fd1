#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace Vorazar::Platform {

// What a mounted volume says about itself; each value is absent when the volume does not say.
struct VolumeValues {
    std::optional<QString> name;
    std::optional<QString> uuid;
    std::optional<bool> isRoot;
    std::optional<bool> isLocal;
    std::optional<bool> isInternal;
    std::optional<bool> isRemovable;
    std::optional<bool> isEjectable;

    bool operator==(const VolumeValues &) const = default;
};

struct MountedVolume {
    QUrl url; // the mount point, a file URL
    // Absent when the volume's values could not be read.
    std::optional<VolumeValues> values;

    bool operator==(const MountedVolume &) const = default;
};

// The mounted volumes and the file manager that shows them. Reads answer for the moment of the
// call; volumesChanged() is sent on the main thread after a mount, an unmount or a rename.
class Volumes : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Volumes() override = default;

    // Every mounted volume the file manager would show, in the platform's order; hidden volumes
    // are left out. Nothing readable: an empty list.
    virtual QList<MountedVolume> mountedVolumes() = 0;
    // Opens the volume in the file manager; true when the request was accepted.
    virtual bool open(const QUrl &url) = 0;
    // Unmounts every volume of the disk that holds this one and ejects the medium; true when
    // both were confirmed.
    virtual QCoro::Task<bool> eject(QUrl url) = 0;
    // The file manager's application identifier (as Workspace reports identifiers) and its
    // name; absent when none is known.
    virtual std::optional<QString> fileManagerIdentifier() const = 0;
    virtual std::optional<QString> fileManagerName() const = 0;

signals:
    void volumesChanged();
};

} // namespace Vorazar::Platform
