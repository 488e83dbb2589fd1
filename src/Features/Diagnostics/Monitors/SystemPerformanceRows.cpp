/*
 * Turns the latest performance sample into labelled text rows and runs the copy button's
 * short-lived feedback. The rows are a plain function of their arguments. The feedback is one flag
 * with one timer: copy() sets the flag from the writer's answer, and the timer clears it through
 * the same setter, so both ways report through onChange.
 */
#include "Features/Diagnostics/Monitors/SystemPerformanceRows.h"

#include "Shared/Format.h"

namespace Vorazar {

QList<SystemPerformanceRow> systemPerformanceRows(const std::optional<SystemPerformanceEvent> &latest,
                                                  double lastStallMilliseconds)
{
    if (!latest)
        return {};
    const auto &details = latest->details;
    // A missing key gives "Unavailable" without the unit; a value present gets the suffix, as in
    // "12.5%".
    const auto value = [&](const char *key, const QString &suffix) {
        const auto it = details.constFind(QString::fromLatin1(key));
        return it == details.cend() ? QStringLiteral("Unavailable") : *it + suffix;
    };
    const QString unavailable = QStringLiteral("Unavailable");
    return {
        {QStringLiteral("App CPU"), value("process_cpu_percent", QStringLiteral("%"))},
        {QStringLiteral("System CPU"), value("system_cpu_percent", QStringLiteral("%"))},
        {QStringLiteral("App memory"), value("footprint_mb", QStringLiteral(" MB"))},
        {QStringLiteral("Free system memory"), value("system_free_mb", QStringLiteral(" MB"))},
        {QStringLiteral("Compressed memory"), value("system_compressed_mb", QStringLiteral(" MB"))},
        {QStringLiteral("Swap used"), value("swap_used_mb", QStringLiteral(" MB"))},
        {QStringLiteral("Thermal state"), details.value(QStringLiteral("thermal_state"), unavailable)},
        {QStringLiteral("Recent main-thread delay"), value("main_actor_lag_ms", QStringLiteral(" ms"))},
        {QStringLiteral("Active redraw captures"),
         details.value(QStringLiteral("active_render_captures"), QStringLiteral("0"))},
        {QStringLiteral("Last detected stall"), Format::fixed(lastStallMilliseconds, 0) + QStringLiteral(" ms")},
    };
}

PerformanceCopyFeedback::~PerformanceCopyFeedback()
{
    // The timer's callback holds this object's address, so it must not outlive the object.
    if (m_reset.isValid())
        m_scheduler.cancel(m_reset);
}

void PerformanceCopyFeedback::copy(const QString &text, const std::function<bool(const QString &)> &write)
{
    setCopied(write(text));
}

QString PerformanceCopyFeedback::buttonTitle() const
{
    return m_copied ? QStringLiteral("Performance history copied") : QStringLiteral("Copy Performance History");
}

void PerformanceCopyFeedback::setCopied(bool copied)
{
    // A second successful copy while the feedback shows changes nothing, not even the timer:
    // copies at 0 s and 1.5 s still end the feedback at 2 s.
    if (copied == m_copied)
        return;
    m_copied = copied;
    // Reached with a pending timer when a copy fails during the feedback: the title goes back at
    // once.
    if (m_reset.isValid())
        m_scheduler.cancel(m_reset);
    m_reset = {};
    if (copied) {
        m_reset = m_scheduler.after(feedbackSeconds, [this] {
            // This timer has already fired; its id is cleared first so that setCopied does not
            // cancel it.
            m_reset = {};
            setCopied(false);
        });
    }
    // Called last, so the handler sees the new flag and title.
    if (onChange)
        onChange();
}

} // namespace Vorazar
