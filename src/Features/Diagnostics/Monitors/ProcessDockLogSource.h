#pragma once

#include "Features/Diagnostics/Monitors/PlacementEnvironmentReadings.h"

#include <QString>
#include <QStringList>

namespace Vorazar {

// Runs a log tool with its output going straight to a new temporary file, which is read and
// deleted once the tool ends. The file is made only by us: created exclusively, never through a
// symbolic link, readable by the user alone. Main thread only.
class ProcessDockLogSource final : public DockLogSource {
public:
    // The tool's path and arguments; the temporary file goes into temporaryDirectory.
    ProcessDockLogSource(QString program, QStringList arguments, QString temporaryDirectory);

    // The system log tool with the Dock's predicate over the last 30 minutes.
    static QStringList dockArguments();

    DockLogStart start(Done done) override;

private:
    QString m_program;
    QStringList m_arguments;
    QString m_temporaryDirectory;
};

} // namespace Vorazar
