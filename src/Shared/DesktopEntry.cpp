/*
 * Turns the text of a desktop entry into its fields and derives the program and the application
 * identifier from them. read() hands the file to parse(), which undoes the string escapes;
 * execArguments() then undoes Exec's own quoting on that result, so the two layers must stay in
 * this order. applicationIdentifier() falls back on programName(), which takes the first of those
 * arguments.
 */
#include "Shared/DesktopEntry.h"

#include <QFile>
#include <QFileInfo>

namespace Vorazar {

namespace {

// A string value's escapes: \s, \n, \t, \r and \\.
QString desktopEntryUnescape(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept.
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[++i];
            switch (next.unicode()) {
            case 's':
                out += QLatin1Char(' ');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            default:
                out += next;
                break;
            }
            continue;
        }
        out += value[i];
    }
    return out;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray &text)
{
    DesktopEntry entry;
    bool inGroup = false;
    bool seenGroup = false;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Another group's header suspends reading; a second [Desktop Entry] resumes it, while
        // seenGroup stays set once it has been.
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            seenGroup = seenGroup || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without an equals sign and those with nothing before it.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // Trimmed before unescaping, so that a \s at either end survives as a space.
        const QString value = desktopEntryUnescape(line.mid(equals + 1).trimmed());
        // A repeated key overwrites the earlier value. An empty StartupWMClass is passed over,
        // which leaves applicationIdentifier() its fallback on the program.
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("StartupWMClass") && !value.isEmpty())
            entry.startupWMClass = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
    }
    if (!seenGroup || (entry.name.isEmpty() && entry.exec.isEmpty()))
        return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll());
}

QStringList DesktopEntry::execArguments() const
{
    QStringList arguments;
    QString current;
    // Tracked apart from the text, so that "" gives an empty argument while a run of spaces gives
    // none. For example, app "a b" %U gives two arguments, app and a b: the dropped field code
    // never starts a third.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // A backslash escapes only inside quotes; outside them it is an ordinary character.
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            inArgument = true;
        } else if (c.isSpace()) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            const QChar code = exec[++i];
            if (code == QLatin1Char('%')) {
                current += code;
                inArgument = true;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    // Ends the last argument, which has no space after it; an unclosed quote runs to the end of
    // the text.
    if (inArgument)
        arguments.append(current);
    return arguments;
}

std::optional<QString> DesktopEntry::programName() const
{
    const QStringList arguments = execArguments();
    if (arguments.isEmpty())
        return std::nullopt;
    const QString program = QFileInfo(arguments.first()).fileName();
    // A path that ends in a slash has no file name.
    if (program.isEmpty())
        return std::nullopt;
    return program;
}

std::optional<QString> DesktopEntry::applicationIdentifier() const
{
    if (startupWMClass)
        return startupWMClass->toLower();
    if (const auto program = programName())
        return program->toLower();
    return std::nullopt;
}

} // namespace Vorazar
