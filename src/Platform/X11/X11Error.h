#pragma once

#include <QString>
#include <QtGlobal>

#include <ostream>

// Errors of the X11 backend, free of xcb so any folder may hold them.

namespace Vorazar {

// Why opening a display failed.
enum class X11ConnectionError {
    noDisplayName, // neither a name given nor $DISPLAY set
    invalidDisplayName, // the name does not parse
    connectionRefused, // no server at that name, or it refused us
    invalidScreen, // the screen number in the name does not exist
    unsupportedExtension, // a required extension is missing
    outOfMemory,
    ewmhUnavailable, // the EWMH atoms could not be interned
};

QString toString(X11ConnectionError error);
QString description(X11ConnectionError error);

enum class X11ErrorKind {
    protocol, // the server answered a request with an X error
    connectionLost, // the connection broke; nothing more will come
    timedOut, // a bounded wait ended first
    propertyMissing, // a property that should be there is absent or malformed
};

QString toString(X11ErrorKind kind);

// One failed request. For protocol errors `code` is the X error code (BadWindow = 3,
// BadAccess = 10, ...) and the opcodes name the request that failed.
struct X11Error {
    X11ErrorKind kind = X11ErrorKind::protocol;
    quint8 code = 0;
    quint8 majorOpcode = 0;
    quint16 minorOpcode = 0;
    quint32 resourceId = 0; // the bad window, atom or value, where the error names one

    static constexpr quint8 badValue = 2;
    static constexpr quint8 badWindow = 3;
    static constexpr quint8 badAtom = 5;
    static constexpr quint8 badMatch = 8;
    static constexpr quint8 badDrawable = 9;
    static constexpr quint8 badAccess = 10;

    static X11Error connectionLost() { return {X11ErrorKind::connectionLost}; }
    static X11Error timedOut() { return {X11ErrorKind::timedOut}; }
    static X11Error propertyMissing(quint32 window) { return {X11ErrorKind::propertyMissing, 0, 0, 0, window}; }

    // True when the error says the window (or drawable) is gone: the usual race with a
    // client that unmaps and destroys while we read it.
    bool isWindowGone() const { return kind == X11ErrorKind::protocol && (code == badWindow || code == badDrawable); }
    bool isAccessDenied() const { return kind == X11ErrorKind::protocol && code == badAccess; }

    QString description() const;
    bool operator==(const X11Error &) const = default;
};

QString toString(const X11Error &error);
void PrintTo(const X11Error &error, std::ostream *os);

} // namespace Vorazar
