/*
 * Turns the text of a mountinfo table into records. parse() splits lines and fields first and
 * undoes the octal escapes afterwards, because an escaped space inside a path must not count as a
 * field boundary. The hex variant serves udev link names and is independent of the table.
 */
#include "Platform/X11/LinuxMountTable.h"

namespace Vorazar::LinuxMountTable {

QString unescapeOctal(const QByteArray &field)
{
    // Bytes are gathered first and decoded once at the end, so a UTF-8 character escaped byte by
    // byte still comes out whole.
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(static_cast<char>(digits.toInt(nullptr, 8)));
                // Skips the digits, and the decoded byte is not scanned again: "\134040" becomes a
                // backslash followed by "040", not a space.
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QString::fromUtf8(out);
}

QString unescapeHex(const QString &name)
{
    QByteArray in = name.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
            bool ok = false;
            const int value = in.mid(i + 2, 2).toInt(&ok, 16);
            // A pair that is not hexadecimal leaves the backslash as ordinary text.
            if (ok) {
                out.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.append(in[i]);
    }
    return QString::fromUtf8(out);
}

QList<LinuxMount> parse(const QByteArray &mountInfo)
{
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue":
    // id, parent, major:minor, root, mount point, options, optional fields up to "-", then the
    // file system type, the source and the super-block options.
    QList<LinuxMount> mounts;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf(QByteArray("-"));
        // Six fixed fields, the "-" and three more make at least 10. In the example above "-" is
        // at 7, the type at 8 and the source at 9. The empty piece after a final line feed is
        // dropped here too.
        if (fields.size() < 10 || separator < 6 || separator + 2 >= fields.size())
            continue;
        const QList<QByteArray> device = fields[2].split(':');
        if (device.size() != 2)
            continue;
        bool majorOk = false;
        bool minorOk = false;
        LinuxMount mount;
        mount.major = device[0].toInt(&majorOk);
        mount.minor = device[1].toInt(&minorOk);
        if (!majorOk || !minorOk)
            continue;
        mount.mountPoint = unescapeOctal(fields[4]);
        mount.fileSystemType = unescapeOctal(fields[separator + 1]);
        mount.source = unescapeOctal(fields[separator + 2]);
        mounts.append(std::move(mount));
    }
    return mounts;
}

} // namespace Vorazar::LinuxMountTable
