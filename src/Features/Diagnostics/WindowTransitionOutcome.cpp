/*
 * Describes how a window transition ended, once for the placement of the window and once for its
 * animation, and turns both into texts and back. An animation outcome is a kind plus an optional
 * reason; the named factories and fromName() all go through the constructor, which settles whether
 * the kind keeps a reason. The failure and recovery queries build on that rule and need only the
 * stored pair.
 */
#include "Features/Diagnostics/WindowTransitionOutcome.h"

#include "Shared/EnumCases.h"
#include "Shared/EnumLookup.h"

#include <array>
#include <ostream>

namespace Vorazar {

namespace {

// Fails to compile when a case is added without its count.
constexpr auto allPlacementOutcomes = enumCases<WindowPlacementOutcome, 5>();

using Kind = WindowTransitionAnimationOutcome::Kind;

// Fails to compile when a kind is added without its count, and so without its row below.
constexpr auto allKinds = enumCases<Kind, 11>();

struct KindInfo {
    Kind kind;
    const char *caseName;
    const char *name;
};

// One row a kind, in the enumeration's order.
constexpr std::array<KindInfo, allKinds.size()> kindTable{{
    {Kind::compositorFailed, "compositorFailed", "compositor_failed"},
    {Kind::immediate, "immediate", "immediate"},
    {Kind::sampled, "sampled", "sampled"},
    {Kind::sampledRecovery, "sampledRecovery", "sampled_recovery"},
    {Kind::immediateRecovery, "immediateRecovery", "immediate_recovery"},
    {Kind::nativeRecovery, "nativeRecovery", "native_recovery"},
    {Kind::noOp, "noOp", "no_op"},
    {Kind::compositor, "compositor", "compositor"},
    {Kind::native, "native", "native"},
    {Kind::cancelled, "cancelled", "cancelled"},
    {Kind::superseded, "superseded", "superseded"},
}};

// info() uses the kind as an index, so a row out of order would give a kind another's names; this
// check stops that at compile time.
static_assert(rowsFollowCases(kindTable, allKinds, &KindInfo::kind), "kindTable needs one row a kind, in order");

const KindInfo &info(Kind kind) { return kindTable[static_cast<std::size_t>(kind)]; }

} // namespace

QString rawValue(WindowPlacementOutcome outcome)
{
    switch (outcome) {
    case WindowPlacementOutcome::placed:
        return QStringLiteral("placed");
    case WindowPlacementOutcome::failed:
        return QStringLiteral("failed");
    case WindowPlacementOutcome::unverified:
        return QStringLiteral("unverified");
    case WindowPlacementOutcome::cancelled:
        return QStringLiteral("cancelled");
    case WindowPlacementOutcome::superseded:
        return QStringLiteral("superseded");
    }
    return {};
}

// The five raw values are single lower-case words, equal to the case names, so one text serves
// both.
QString toString(WindowPlacementOutcome outcome) { return rawValue(outcome); }

std::optional<WindowPlacementOutcome> windowPlacementOutcomeFromRawValue(QStringView text)
{
    return caseWithRawValue(allPlacementOutcomes, text,
                            [](WindowPlacementOutcome outcome) { return rawValue(outcome); });
}

void PrintTo(WindowPlacementOutcome outcome, std::ostream *os) { *os << toString(outcome).toStdString(); }

// Makes the reason match the kind: a kind that carries one but got none stores unknown, and a kind
// that carries none drops what was passed. After construction m_reason holds a value exactly when
// carriesReason(kind) is true.
WindowTransitionAnimationOutcome::WindowTransitionAnimationOutcome(Kind kind,
                                                                   std::optional<WindowAnimationFailureReason> reason)
    : m_kind(kind)
    , m_reason(carriesReason(kind) ? std::optional(reason.value_or(WindowAnimationFailureReason::unknown))
                                   : std::nullopt)
{
}

WindowTransitionAnimationOutcome WindowTransitionAnimationOutcome::compositorFailed(WindowAnimationFailureReason reason)
{
    return WindowTransitionAnimationOutcome(Kind::compositorFailed, reason);
}

WindowTransitionAnimationOutcome WindowTransitionAnimationOutcome::immediate(WindowAnimationFailureReason reason)
{
    return WindowTransitionAnimationOutcome(Kind::immediate, reason);
}

WindowTransitionAnimationOutcome WindowTransitionAnimationOutcome::sampled(WindowAnimationFailureReason reason)
{
    return WindowTransitionAnimationOutcome(Kind::sampled, reason);
}

WindowTransitionAnimationOutcome WindowTransitionAnimationOutcome::sampledRecovery(WindowAnimationFailureReason reason)
{
    return WindowTransitionAnimationOutcome(Kind::sampledRecovery, reason);
}

WindowTransitionAnimationOutcome
WindowTransitionAnimationOutcome::immediateRecovery(WindowAnimationFailureReason reason)
{
    return WindowTransitionAnimationOutcome(Kind::immediateRecovery, reason);
}

WindowTransitionAnimationOutcome WindowTransitionAnimationOutcome::nativeRecovery(WindowAnimationFailureReason reason)
{
    return WindowTransitionAnimationOutcome(Kind::nativeRecovery, reason);
}

// Rebuilds an outcome from the text of name(). A name without a row gives nothing, but a missing
// or superfluous reason is no error: "sampled" without one becomes sampled(unknown), and "no_op"
// with reduceMotion becomes plain noOp.
std::optional<WindowTransitionAnimationOutcome>
WindowTransitionAnimationOutcome::fromName(QStringView name, std::optional<WindowAnimationFailureReason> reason)
{
    const auto kind = caseWithRawValue(
        kindTable, name, [](const KindInfo &row) { return QLatin1StringView(row.name); }, &KindInfo::kind);
    if (!kind)
        return std::nullopt;
    return WindowTransitionAnimationOutcome(*kind, reason);
}

// Both the constructor and isFailure() follow this split, so moving a kind to the other side
// changes what is stored as well as what counts as failed.
bool WindowTransitionAnimationOutcome::carriesReason(Kind kind)
{
    switch (kind) {
    case Kind::compositorFailed:
    case Kind::immediate:
    case Kind::sampled:
    case Kind::sampledRecovery:
    case Kind::immediateRecovery:
    case Kind::nativeRecovery:
        return true;
    case Kind::noOp:
    case Kind::compositor:
    case Kind::native:
    case Kind::cancelled:
    case Kind::superseded:
        return false;
    }
    return false;
}

QString WindowTransitionAnimationOutcome::name() const { return QString::fromLatin1(info(m_kind).name); }

bool WindowTransitionAnimationOutcome::isFailure() const
{
    // The constructor has filled the reason for this kind, so the dereference finds a value.
    // immediate(reduceMotion) is no failure; immediate(catalogTimeout) is one, and so is
    // immediate(unknown).
    if (m_kind == Kind::immediate)
        return !isExpected(*m_reason);
    // A desktop without a compositing manager is meant to take the sampled path; any other
    // reason for it (a cross-display move, an unsupported window) still misses the animation.
    if (m_kind == Kind::sampled)
        return m_reason != WindowAnimationFailureReason::desktopWithoutStage;
    // The kinds left fail exactly when they carry a reason, whatever it is:
    // compositorFailed(reduceMotion) counts although that reason is an expected one, while
    // cancelled and superseded do not. The three recoveries count too.
    return carriesReason(m_kind);
}

bool WindowTransitionAnimationOutcome::isRecovery() const
{
    return m_kind == Kind::sampledRecovery || m_kind == Kind::immediateRecovery || m_kind == Kind::nativeRecovery;
}

bool WindowTransitionAnimationOutcome::usedSampledAccessibility() const
{
    return m_kind == Kind::sampled || m_kind == Kind::sampledRecovery;
}

QString toString(WindowTransitionAnimationOutcome::Kind kind) { return QString::fromLatin1(info(kind).caseName); }

QString toString(const WindowTransitionAnimationOutcome &outcome)
{
    // Case names are used on both sides, giving "immediate(reduceMotion)" with a reason and "noOp"
    // without one; fromName() reads the raw kind names, not this text.
    if (const auto reason = outcome.reason())
        return QStringLiteral("%1(%2)").arg(toString(outcome.kind()), toString(*reason));
    return toString(outcome.kind());
}

void PrintTo(const WindowTransitionAnimationOutcome &outcome, std::ostream *os)
{
    *os << toString(outcome).toStdString();
}

} // namespace Vorazar
