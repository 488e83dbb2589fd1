#pragma once

#include <QVariantList>

namespace Vorazar {

// The calling thread's stack as the client sends it with an exception: raw frames (addresses,
// with the module each one lies in) and the loaded images with their GNU build ids.
struct ExceptionStack {
    QVariantList frames;
    QVariantList debugImages;

    static ExceptionStack current();
};

// A GNU build id as a debug id: its first 16 bytes, the first three fields byte-swapped as in a
// little-endian GUID. Empty for an id shorter than 16 bytes.
QString debugIdFromBuildId(const QByteArray &buildId);

} // namespace Vorazar
