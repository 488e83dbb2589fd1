#pragma once

#include "Features/Diagnostics/Monitors/SystemPerformanceEvent.h"
#include "Shared/Scheduler.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace Vorazar {

// The "System performance" group's labelled rows: none before the first sample, then ten.
struct SystemPerformanceRow {
    QString label;
    QString value;
    bool operator==(const SystemPerformanceRow &) const = default;
};

QList<SystemPerformanceRow> systemPerformanceRows(const std::optional<SystemPerformanceEvent> &latest,
                                                  double lastStallMilliseconds);

// The copy button's feedback: "Performance history copied" for 2 s after a successful copy.
// Main thread only.
class PerformanceCopyFeedback {
public:
    static constexpr double feedbackSeconds = 2.0;

    explicit PerformanceCopyFeedback(Scheduler &scheduler)
        : m_scheduler(scheduler)
    {
    }
    ~PerformanceCopyFeedback();
    PerformanceCopyFeedback(const PerformanceCopyFeedback &) = delete;
    PerformanceCopyFeedback &operator=(const PerformanceCopyFeedback &) = delete;

    // Writes the text with the clipboard writer; the feedback shows when the write succeeded.
    void copy(const QString &text, const std::function<bool(const QString &)> &write);
    bool copied() const { return m_copied; }
    QString buttonTitle() const;

    // Called whenever copied changes.
    std::function<void()> onChange;

private:
    void setCopied(bool copied);

    Scheduler &m_scheduler;
    bool m_copied = false;
    TimerId m_reset;
};

} // namespace Vorazar
