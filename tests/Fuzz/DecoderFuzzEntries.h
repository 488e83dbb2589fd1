#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// One entry point per decoder of stored data. Each feeds one input to the decoder (and, where the
// value is a stored setting, to a preferences store reading it) and checks what must hold for any
// input: the decoded value survives a write and a read, and what does not decode gives the
// setting's fallback. The answer is the first rule broken, or nothing.
namespace Vorazar::DecoderFuzz {

using Violation = std::optional<QString>;

Violation shortcutDefinition(QByteArrayView data);
// One input as either stored shortcut table ("shortcuts", "commandShortcuts").
Violation shortcutTables(QByteArrayView data);
Violation snapIslandConfiguration(QByteArrayView data);
Violation edgeSnapAssignments(QByteArrayView data);
Violation switcherPriorityApps(QByteArrayView data);
// The input is the text of a settings INI file; `scratchFile` is a path the entry may overwrite.
Violation settingsFile(QByteArrayView data, const QString &scratchFile);
// One line of the JSON-lines log, and the same bytes as an animation event message.
Violation animationLogLine(QByteArrayView data);

// Valid inputs of each decoder, as the application writes them.
struct Corpus {
    QList<QByteArray> shortcutDefinitions;
    QList<QByteArray> shortcutTables;
    QList<QByteArray> snapIslandConfigurations;
    QList<QByteArray> edgeSnapAssignments;
    QList<QByteArray> switcherPriorityApps;
    QList<QByteArray> settingsFiles;
    QList<QByteArray> animationLogLines;
};
Corpus validCorpus(const QString &scratchFile);

} // namespace Vorazar::DecoderFuzz
