/*
 * Appends batches of lines to a size-limited file and keeps one older generation beside it.
 * append() opens the file on demand, rotates if the batch would not fit, then writes and flushes;
 * the tracked size is taken from disk at each successful open and advanced only after a full
 * write. Failures are silent and cost the batch at hand.
 */
#include "Features/Diagnostics/Monitors/PlacementJournal.h"

#include <QDir>
#include <QStandardPaths>

namespace Vorazar {

bool PlacementJournalRotation::rotates(std::uint64_t currentSize, std::uint64_t appending, std::uint64_t limit)
{
    // An empty file is never moved aside, so a batch larger than the limit is still written whole.
    // With a limit of 100 and 60 bytes present, 40 more fit exactly and 41 rotate.
    if (currentSize == 0)
        return false;
    // currentSize + appending > limit, without overflow.
    return appending > limit || currentSize > limit - appending;
}

PlacementJournal::PlacementJournal(std::optional<QString> directory, std::uint64_t maximumBytes)
    : m_directory(std::move(directory))
    , m_maximumBytes(maximumBytes)
{
}

PlacementJournal::~PlacementJournal() { close(); }

std::optional<QString> PlacementJournal::defaultDirectory(const QString &applicationSupportName)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return std::nullopt;
    return QDir(dataHome).filePath(applicationSupportName + QStringLiteral("/Placement Journal"));
}

QString PlacementJournal::currentPath() const
{
    return m_directory ? QDir(*m_directory).filePath(QStringLiteral("placement.log")) : QString();
}

QString PlacementJournal::previousPath() const
{
    return m_directory ? QDir(*m_directory).filePath(QStringLiteral("placement.1.log")) : QString();
}

void PlacementJournal::append(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    // Encoded before the size check because the limit counts UTF-8 bytes, not characters.
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (!m_file)
        open();
    if (PlacementJournalRotation::rotates(m_size, std::uint64_t(bytes.size()), m_maximumBytes))
        rotate();
    if (!m_file)
        return;
    const qint64 written = m_file->write(bytes);
    // A short write leaves an unknown number of bytes on disk, so the handle is dropped and the
    // next batch reopens the file and rereads its real size.
    if (written != bytes.size() || !m_file->flush()) {
        close();
        return;
    }
    m_size += std::uint64_t(bytes.size());
}

void PlacementJournal::open()
{
    if (!m_directory)
        return;
    if (!QDir().mkpath(*m_directory))
        return;
    auto file = std::make_unique<QFile>(currentPath());
    // Append mode creates the file when missing and writes at its end.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    m_size = std::uint64_t(file->size());
    m_file = std::move(file);
}

void PlacementJournal::rotate()
{
    if (!m_directory)
        return;
    close();
    // QFile::rename does not overwrite an existing file, so the older generation has to go first.
    // If the rename fails, open() carries on with the same file.
    QFile::remove(previousPath());
    QFile::rename(currentPath(), previousPath());
    open();
}

void PlacementJournal::close()
{
    if (m_file)
        m_file->close();
    m_file.reset();
}

} // namespace Vorazar
