#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace Vorazar {

// When a batch moves the current journal file aside first.
struct PlacementJournalRotation {
    // True when the file holds something and the batch would take it past the limit.
    static bool rotates(std::uint64_t currentSize, std::uint64_t appending, std::uint64_t limit);
};

// The placement journal's files: "placement.log" and one earlier generation "placement.1.log".
// The handle stays open between batches and the size is tracked in memory; a failed open or
// write drops that batch and the next one tries again. Main thread only.
class PlacementJournal {
public:
    static constexpr std::uint64_t defaultMaximumBytes = 2'000'000;

    // No directory: nothing is ever written.
    PlacementJournal(std::optional<QString> directory, std::uint64_t maximumBytes);
    ~PlacementJournal();
    PlacementJournal(const PlacementJournal &) = delete;
    PlacementJournal &operator=(const PlacementJournal &) = delete;

    // <data home>/<supportName>/"Placement Journal"; nothing without a data home.
    static std::optional<QString> defaultDirectory(const QString &applicationSupportName);

    // Writes the lines, each ended by a line feed, as one write. An empty batch writes nothing.
    void append(const QStringList &lines);
    void close();

    const std::optional<QString> &directory() const { return m_directory; }
    std::uint64_t size() const { return m_size; }
    bool isOpen() const { return m_file != nullptr; }

    QString currentPath() const; // empty without a directory
    QString previousPath() const; // empty without a directory

private:
    void open();
    void rotate();

    std::optional<QString> m_directory;
    std::uint64_t m_maximumBytes;
    std::unique_ptr<QFile> m_file;
    std::uint64_t m_size = 0;
};

} // namespace Vorazar
