/*
 * Turns the X11 backend's error values into text of two kinds: short identifiers that repeat an
 * enumerator's name, and full sentences meant for people. A protocol error is the one case whose
 * text is assembled from several fields, with its numeric code first turned into a name by a
 * shared lookup. The functions work on their arguments alone and never ask the server anything, so
 * an error can still be described after its connection has gone.
 */
#include "Platform/X11/X11Error.h"

namespace Vorazar {

QString toString(X11ConnectionError error)
{
    // There is no default label, so a compiler that checks enum switches can point out an
    // enumerator left without a case. The return behind the switch serves values outside the enum.
    switch (error) {
    case X11ConnectionError::noDisplayName:
        return QStringLiteral("noDisplayName");
    case X11ConnectionError::invalidDisplayName:
        return QStringLiteral("invalidDisplayName");
    case X11ConnectionError::connectionRefused:
        return QStringLiteral("connectionRefused");
    case X11ConnectionError::invalidScreen:
        return QStringLiteral("invalidScreen");
    case X11ConnectionError::unsupportedExtension:
        return QStringLiteral("unsupportedExtension");
    case X11ConnectionError::outOfMemory:
        return QStringLiteral("outOfMemory");
    case X11ConnectionError::ewmhUnavailable:
        return QStringLiteral("ewmhUnavailable");
    }
    return QStringLiteral("unknown");
}

QString description(X11ConnectionError error)
{
    switch (error) {
    case X11ConnectionError::noDisplayName:
        return QStringLiteral("No X display given and DISPLAY is not set.");
    case X11ConnectionError::invalidDisplayName:
        return QStringLiteral("The X display name is not valid.");
    case X11ConnectionError::connectionRefused:
        return QStringLiteral("Could not connect to the X server (is it running, and may we connect?).");
    case X11ConnectionError::invalidScreen:
        return QStringLiteral("The X display has no such screen.");
    case X11ConnectionError::unsupportedExtension:
        return QStringLiteral("The X server lacks an extension this connection needs.");
    case X11ConnectionError::outOfMemory:
        return QStringLiteral("Out of memory while connecting to the X server.");
    case X11ConnectionError::ewmhUnavailable:
        return QStringLiteral("Could not set up the window manager hints (EWMH) on the X connection.");
    }
    return QStringLiteral("Unknown X connection error.");
}

QString toString(X11ErrorKind kind)
{
    switch (kind) {
    case X11ErrorKind::protocol:
        return QStringLiteral("protocol");
    case X11ErrorKind::connectionLost:
        return QStringLiteral("connectionLost");
    case X11ErrorKind::timedOut:
        return QStringLiteral("timedOut");
    case X11ErrorKind::propertyMissing:
        return QStringLiteral("propertyMissing");
    }
    return QStringLiteral("unknown");
}

static QString protocolErrorName(quint8 code)
{
    // The position in the table is the core protocol's error code, so the order must not change:
    // index 3 is BadWindow and index 10 is BadAccess.
    static const char *const names[] = {
        "Success",     "BadRequest",  "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
        "BadCursor",   "BadFont",     "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
        "BadColormap", "BadGContext", "BadIDChoice", "BadName",     "BadLength", "BadImplementation",
    };
    // The table covers codes 0 to 17. Extensions get their codes from the server at run time, so a
    // code such as 130 has no fixed name and becomes "extension error 130".
    if (code < std::size(names))
        return QString::fromLatin1(names[code]);
    return QStringLiteral("extension error %1").arg(code);
}

QString X11Error::description() const
{
    switch (kind) {
    case X11ErrorKind::protocol:
        // Code 10 on request 33.0 with resource 26 reads "X request 33.0 failed: BadAccess
        // (resource 0x1a)".
        return QStringLiteral("X request %1.%2 failed: %3 (resource 0x%4)")
            .arg(majorOpcode)
            .arg(minorOpcode)
            .arg(protocolErrorName(code))
            .arg(resourceId, 0, 16);
    case X11ErrorKind::connectionLost:
        return QStringLiteral("The connection to the X server was lost.");
    case X11ErrorKind::timedOut:
        return QStringLiteral("Timed out waiting for the X server.");
    case X11ErrorKind::propertyMissing:
        return QStringLiteral("Window 0x%1 lacks the expected property.").arg(resourceId, 0, 16);
    }
    return QStringLiteral("Unknown X error.");
}

QString toString(const X11Error &error)
{
    // Only this kind carries a meaningful code, so BadWindow gives "protocol(BadWindow)" while the
    // other kinds give their bare name.
    if (error.kind == X11ErrorKind::protocol)
        return QStringLiteral("protocol(%1)").arg(protocolErrorName(error.code));
    return toString(error.kind);
}

// GoogleTest finds this by argument-dependent lookup when it prints a value, so it has to stay in
// the namespace of X11Error.
void PrintTo(const X11Error &error, std::ostream *os) { *os << error.description().toStdString(); }

} // namespace Vorazar
