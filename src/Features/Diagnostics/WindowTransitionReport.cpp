/*
 * Turns a transition report into a flat map of strings, reads such a map back, and renders it as
 * one line for the log. Writer and reader share key names and units, so a key changed in
 * diagnosticDetails must change in fromDiagnosticDetails as well. The reader insists on the id,
 * the placement and the animation; a bad value under another key does not reject the report. The
 * parsers in the anonymous namespace accept a whole text or nothing. logDescription is built on
 * diagnosticDetails, so the line carries exactly the keys of the map.
 */
#include "Features/Diagnostics/WindowTransitionReport.h"

#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Shared/Format.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>

namespace Vorazar {

namespace {

// Exact and case-sensitive: "True", "1" and an empty text read as false, not as an error.
bool isTrueText(QStringView text) { return text == QLatin1StringView("true"); }

// The whole text as a C-locale decimal number: an optional sign, digits with an optional point
// and exponent, or inf/nan. Leading or trailing blanks and anything after the number fail.
std::optional<double> parseDouble(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    QByteArray latin;
    latin.reserve(text.size());
    for (const QChar c : text) {
        // The parser below works on bytes, so a character outside ASCII fails the whole text here
        // instead of being cut down to one byte by the cast.
        if (c.unicode() == 0 || c.unicode() > 0x7f)
            return std::nullopt;
        latin.append(char(c.unicode()));
    }
    const char *begin = latin.constData();
    const char *end = begin + latin.size();
    // from_chars takes no leading plus sign; the decimal reading does.
    bool negative = false;
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
        // from_chars accepts a minus sign of its own, so without this check "+-5" and "--5" would
        // be read as numbers once the first sign is skipped. A sign with nothing after it fails
        // too.
        if (begin == end || *begin == '+' || *begin == '-')
            return std::nullopt;
    }
    double value = 0;
    // from_chars ignores the locale, so the point is the decimal separator on every system. For
    // "12.5ms" it stops at the "m" with ptr short of end, and a number outside the range of double
    // sets ec; both are rejected.
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return negative ? -value : value;
}

// A missing key, unreadable text, infinity and nan all give nothing; parseDouble lets the last two
// through, so they are stopped here. The text "12.5" gives 0.0125 seconds.
std::optional<double> secondsFromMilliseconds(const QMap<QString, QString> &details, const QString &key)
{
    const auto it = details.constFind(key);
    if (it == details.constEnd())
        return std::nullopt;
    const auto value = parseDouble(*it);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return *value / 1000;
}

// An optional "+" or "-", then only digits, within the signed 32-bit range.
std::optional<std::int32_t> parseInt32(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    std::int64_t magnitude = 0;
    // The negative range reaches one further: the limit is 2147483648 after a minus and 2147483647
    // otherwise. The minimum is widened to 64 bits before it is negated, as its positive value
    // does not fit 32 bits.
    const std::int64_t limit = negative ? -std::int64_t(std::numeric_limits<std::int32_t>::min())
                                        : std::int64_t(std::numeric_limits<std::int32_t>::max());
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // The magnitude is within the limit before each step, so ten times it plus a digit fits 64
        // bits. Testing after every digit keeps a text of any length from overflowing.
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > limit)
            return std::nullopt;
    }
    // The sign is applied in 64 bits, so "-2147483648" is in range by the time it is narrowed.
    return std::int32_t(negative ? -magnitude : magnitude);
}

std::optional<std::int32_t> int32Member(const QMap<QString, QString> &details, const QString &key)
{
    const auto it = details.constFind(key);
    if (it == details.constEnd())
        return std::nullopt;
    return parseInt32(*it);
}

} // namespace

// Presence is tested, not the value, so a phase of 0 seconds still yields an object.
// fromDiagnosticDetails relies on this to leave phases absent when none of the four keys can be
// read.
std::optional<WindowTransitionPhases> WindowTransitionPhases::make(std::optional<double> preflight,
                                                                   std::optional<double> capture,
                                                                   std::optional<double> stage,
                                                                   std::optional<double> presentation)
{
    if (!preflight && !capture && !stage && !presentation)
        return std::nullopt;
    return WindowTransitionPhases{preflight, capture, stage, presentation};
}

QMap<QString, QString> WindowTransitionReport::diagnosticDetails() const
{
    QMap<QString, QString> details;
    details.insert(QStringLiteral("transition_id"), uuidText(transition.id));
    details.insert(QStringLiteral("placement"), rawValue(placement));
    details.insert(QStringLiteral("animation"), animation.name());
    // Derived from the animation and its reason. The reader ignores this key and works the answer
    // out again from those two.
    details.insert(QStringLiteral("animation_failure"), Format::flag(isAnimationFailure()));
    // The report's own flag, not the identifier's: the lifecycle may have learnt of a recording
    // that started after the transition began.
    details.insert(QStringLiteral("recording_active"), Format::flag(diagnosticRecordingActive));
    if (transition.supersedes)
        details.insert(QStringLiteral("supersedes"), uuidText(*transition.supersedes));
    if (const auto reason = failureReason()) {
        // Only "reason" is read back; the phase and the expected flag beside it follow from it and
        // are there for whoever reads the log.
        details.insert(QStringLiteral("reason"), rawValue(*reason));
        details.insert(QStringLiteral("reason_phase"), rawValue(phase(*reason)));
        details.insert(QStringLiteral("reason_expected"), Format::flag(isExpected(*reason)));
    }
    const auto putMilliseconds = [&details](const char *key, std::optional<double> seconds) {
        if (seconds)
            details.insert(QString::fromLatin1(key), Format::milliseconds(*seconds));
    };
    putMilliseconds("preparation_ms", timings.preparation);
    putMilliseconds("submission_ms", timings.animationSubmission);
    putMilliseconds("recovery_ms", timings.recovery);
    putMilliseconds("total_ms", timings.total);
    // The phases lie flat beside the other durations, so an object whose four members are all
    // absent leaves no trace and reads back as no phases.
    if (const auto &phases = timings.phases) {
        putMilliseconds("preflight_ms", phases->preflight);
        putMilliseconds("capture_ms", phases->capture);
        putMilliseconds("stage_ms", phases->stage);
        putMilliseconds("presentation_ms", phases->presentation);
    }
    if (targetFrame)
        details.insert(QStringLiteral("target_frame"), IssueDemoEvent::describe(*targetFrame));
    if (observedFrame)
        details.insert(QStringLiteral("observed_frame"), IssueDemoEvent::describe(*observedFrame));
    if (finalFrameVerified)
        details.insert(QStringLiteral("final_frame_verified"), Format::flag(*finalFrameVerified));
    // Both codes are written together, and the reader wants both.
    if (accessibilityWriteErrors) {
        details.insert(QStringLiteral("ax_position_error"), QString::number(accessibilityWriteErrors->position));
        details.insert(QStringLiteral("ax_size_error"), QString::number(accessibilityWriteErrors->size));
    }
    return details;
}

std::optional<WindowTransitionReport>
WindowTransitionReport::fromDiagnosticDetails(const QMap<QString, QString> &details)
{
    const auto idText = details.constFind(QStringLiteral("transition_id"));
    if (idText == details.constEnd())
        return std::nullopt;
    const auto id = parseUuidText(*idText);
    if (!id)
        return std::nullopt;

    const auto placementText = details.constFind(QStringLiteral("placement"));
    if (placementText == details.constEnd())
        return std::nullopt;
    const auto placement = windowPlacementOutcomeFromRawValue(*placementText);
    if (!placement)
        return std::nullopt;

    const auto animationText = details.constFind(QStringLiteral("animation"));
    if (animationText == details.constEnd())
        return std::nullopt;
    const auto reasonText = details.constFind(QStringLiteral("reason"));
    // A missing reason and one that cannot be read both become nothing here. fromName then gives a
    // reason-carrying animation the unknown reason and drops any reason from the others, so an
    // unfamiliar reason does not lose the report.
    const auto reason =
        reasonText == details.constEnd() ? std::nullopt : windowAnimationFailureReasonFromRawValue(*reasonText);
    const auto animation = WindowTransitionAnimationOutcome::fromName(*animationText, reason);
    if (!animation)
        return std::nullopt;

    // One key fills two flags, the identifier's and the report's own. If they differed when the
    // report was written, both come back with the report's value, and the result does not compare
    // equal to the original.
    const bool recording = isTrueText(details.value(QStringLiteral("recording_active")));

    WindowTransitionReport report;
    report.transition.id = *id;
    const auto supersedesText = details.constFind(QStringLiteral("supersedes"));
    if (supersedesText != details.constEnd())
        report.transition.supersedes = parseUuidText(*supersedesText);
    report.transition.diagnosticRecordingActive = recording;
    report.placement = *placement;
    report.animation = *animation;

    report.timings.preparation = secondsFromMilliseconds(details, QStringLiteral("preparation_ms"));
    report.timings.animationSubmission = secondsFromMilliseconds(details, QStringLiteral("submission_ms"));
    report.timings.recovery = secondsFromMilliseconds(details, QStringLiteral("recovery_ms"));
    report.timings.total = secondsFromMilliseconds(details, QStringLiteral("total_ms"));
    report.timings.phases =
        WindowTransitionPhases::make(secondsFromMilliseconds(details, QStringLiteral("preflight_ms")),
                                     secondsFromMilliseconds(details, QStringLiteral("capture_ms")),
                                     secondsFromMilliseconds(details, QStringLiteral("stage_ms")),
                                     secondsFromMilliseconds(details, QStringLiteral("presentation_ms")));

    // The frame texts are for people; frames never come back from the log.
    const auto verified = details.constFind(QStringLiteral("final_frame_verified"));
    // An absent key stays absent, which means not verified either way; a present key with any text
    // but "true" means false.
    if (verified != details.constEnd())
        report.finalFrameVerified = isTrueText(*verified);
    report.diagnosticRecordingActive = recording;

    const auto position = int32Member(details, QStringLiteral("ax_position_error"));
    const auto size = int32Member(details, QStringLiteral("ax_size_error"));
    // One code without the other is dropped, so a half-read pair never shows a made-up zero.
    if (position && size)
        report.accessibilityWriteErrors = WindowAccessibilityWriteErrors{*position, *size};
    return report;
}

QString WindowTransitionReport::logDescription() const
{
    const auto details = diagnosticDetails(); // a QMap iterates in ascending key order
    QStringList parts;
    parts.reserve(details.size());
    // Keys and values go in without quoting. The line is meant for reading; fromDiagnosticDetails
    // takes the map, not this text.
    for (auto it = details.cbegin(); it != details.cend(); ++it)
        parts.append(it.key() + u'=' + it.value());
    return parts.join(u' ');
}

void PrintTo(const WindowTransitionReport &report, std::ostream *os) { *os << report.logDescription().toStdString(); }

} // namespace Vorazar
