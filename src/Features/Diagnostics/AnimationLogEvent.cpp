/*
 * Turns a logged JSON message back into an event and derives the texts shown for it. parse() is
 * the gate: a message has to pass the size, JSON, string-only, schema and selection checks in turn
 * before its details are filtered and shortened. title(), summary() and report() then work from
 * the name and those kept details alone. id() is built on copyText(), so a change to the copied
 * JSON also changes the identity of events.
 */
#include "Features/Diagnostics/AnimationLogEvent.h"

#include "Features/Diagnostics/AnimationDiagnostics.h"
#include "Features/Diagnostics/DiagnosticJson.h"
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Features/Diagnostics/WindowTransitionReport.h"
#include "Shared/JsonCoding.h"

#include <QJsonObject>
#include <QLocale>

#include <ostream>

namespace Vorazar {

namespace {

// Environment entries the page shows; the commit and display version stay in the log only.
bool isKeptEnvironmentKey(const QString &key)
{
    return key == QLatin1StringView("app_version") || key == QLatin1StringView("app_build")
        || key == QLatin1StringView("os_version");
}

QString withSpaces(QString text) { return text.replace(u'_', u' '); }

// Each word's first letter upper case and its other letters lower case.
QString capitalizedWords(const QString &text)
{
    QString result = text;
    bool wordStart = true;
    for (QChar &c : result) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        // Only white space starts a word, so "no-focus LEFT" becomes "No-focus Left". A leading
        // digit uses up the word start: "3d" stays "3d".
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return result;
}

// The shortest text that reads back to the same double, with ".0" after a whole number.
QString shortestSeconds(double seconds)
{
    // The 'f' format keeps exponents out of large values: 1700000000250 ms arrives as
    // 1700000000.25 and is written so, while 1700000000000 ms becomes "1700000000.0".
    QString text = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

std::optional<AnimationLogEvent> AnimationLogEvent::parse(const QDateTime &timestamp, const QString &message)
{
    const QByteArray utf8 = message.toUtf8();
    // Measured in bytes, not characters, and before parsing, so an oversized message costs no JSON
    // work. Exactly maximumMessageBytes still passes.
    if (utf8.size() > maximumMessageBytes)
        return std::nullopt;
    const auto object = JsonCoding::parseObject(utf8);
    if (!object)
        return std::nullopt;

    QMap<QString, QString> members;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt; // a record holds strings only; anything else is foreign
        members.insert(it.key(), it.value().toString());
    }
    // value() gives an empty string for an absent key, so a record without a schema version is
    // turned away like one with another version.
    if (members.value(QStringLiteral("schema_version")) != QLatin1StringView(AnimationDiagnostics::schemaVersion))
        return std::nullopt;
    const auto eventName = members.constFind(QStringLiteral("event"));
    if (eventName == members.constEnd())
        return std::nullopt;

    AnimationLogEvent event;
    event.name = *eventName;
    // The selection rule sees every member in full, before the loop below drops or shortens any,
    // so its answer does not depend on what the page keeps.
    if (!AnimationDiagnostics::isRecorded(IssueDemoEvent{QStringLiteral("windowing"), event.name, members}))
        return std::nullopt;
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        // An unlisted key is left out without rejecting the record.
        if (AnimationDiagnostics::isAllowedKey(it.key()) || isKeptEnvironmentKey(it.key()))
            event.details.insert(it.key(), AnimationDiagnostics::truncatedValue(it.value()));
    }
    event.timestamp = timestamp;
    return event;
}

QString AnimationLogEvent::id() const
{
    // The division is done in double to keep the milliseconds. Events equal in time, name and
    // details get equal ids.
    return shortestSeconds(double(timestamp.toMSecsSinceEpoch()) / 1000) + u':' + copyText();
}

std::optional<WindowTransitionReport> AnimationLogEvent::report() const
{
    if (name != QLatin1StringView("transition_finished"))
        return std::nullopt;
    return WindowTransitionReport::fromDiagnosticDetails(details);
}

QString AnimationLogEvent::title() const
{
    const auto is = [this](const char *candidate) { return name == QLatin1StringView(candidate); };
    // Placement is judged before animation: a transition whose window placement failed is titled
    // so even if its animation fell back as well. If the report does not read back, the animation
    // value decides, so "cross_fade" would give "Window transition: cross fade".
    if (is("transition_finished")) {
        const QString placement = details.value(QStringLiteral("placement"));
        if (placement == QLatin1StringView("failed"))
            return QStringLiteral("Window placement failed");
        if (placement == QLatin1StringView("unverified"))
            return QStringLiteral("Window placement unverified");
        if (const auto finished = report(); finished && finished->isAnimationFailure())
            return QStringLiteral("Animation fallback");
        const auto animation = details.constFind(QStringLiteral("animation"));
        return QStringLiteral("Window transition: ")
            + (animation == details.constEnd() ? QStringLiteral("completed") : withSpaces(*animation));
    }
    if (is("animation_fallback"))
        return QStringLiteral("Animation fallback");
    if (is("proxy_preparation_failed"))
        return QStringLiteral("Capture preparation failed");
    if (is("proxy_commit_failed"))
        return QStringLiteral("Window placement failed");
    if (is("proxy_live_render_started"))
        return QStringLiteral("Destination redraw ready");
    if (is("proxy_live_render_missed"))
        return QStringLiteral("Destination redraw unavailable");
    if (is("proxy_render_handoff_started"))
        return QStringLiteral("Window reveal started");
    if (is("proxy_render_capture") || is("proxy_live_capture")) {
        return details.value(QStringLiteral("result")) == QLatin1StringView("delivered")
            ? QStringLiteral("Destination captured")
            : QStringLiteral("Destination capture skipped");
    }
    if (is("tiling_render"))
        return QStringLiteral("Tiling redraw");
    if (is("transition_completed")) {
        return details.value(QStringLiteral("succeeded")) == QLatin1StringView("true")
            ? QStringLiteral("Fallback placement completed")
            : QStringLiteral("Fallback placement failed");
    }
    // Every name without a branch above ends here, so a newly recorded event needs its own branch
    // to get another title.
    return QStringLiteral("Compositor attempt failed");
}

QString AnimationLogEvent::summary() const
{
    // Tested before the reason, which would otherwise hide that the placement is unconfirmed.
    // After that the first detail present wins: reason, then transition, then the title. A reason
    // "no_focus" reads "No Focus", while a transition only has its underscores replaced.
    if (name == QLatin1StringView("transition_finished")
        && details.value(QStringLiteral("placement")) == QLatin1StringView("unverified"))
        return QStringLiteral("The window placement could not be confirmed");
    if (const auto reason = details.constFind(QStringLiteral("reason")); reason != details.constEnd())
        return capitalizedWords(withSpaces(*reason));
    if (const auto transition = details.constFind(QStringLiteral("transition")); transition != details.constEnd())
        return withSpaces(*transition);
    return title();
}

QString AnimationLogEvent::copyText() const
{
    if (!timestamp.isValid())
        return {};
    // The three members are inserted into a copy of the details, where they replace any detail of
    // the same key.
    QMap<QString, QString> members = details;
    // Converted to UTC so that one moment gives the same text, and the same id, whatever time zone
    // the timestamp carries.
    members.insert(QStringLiteral("timestamp"), timestamp.toUTC().toString(Qt::ISODateWithMs));
    members.insert(QStringLiteral("event"), name);
    members.insert(QStringLiteral("schema_version"), QString::fromLatin1(AnimationDiagnostics::schemaVersion));
    const auto json = DiagnosticJson::serializeObject(members);
    // A failed serialization gives an empty string, as an invalid timestamp does.
    return json ? QString::fromUtf8(*json) : QString();
}

void PrintTo(const AnimationLogEvent &event, std::ostream *os) { *os << event.id().toStdString(); }

} // namespace Vorazar
