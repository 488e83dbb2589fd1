#pragma once

#include "Features/Diagnostics/WindowAnimationFailureReason.h"

#include <QString>
#include <QStringView>

#include <iosfwd>
#include <optional>

namespace Vorazar {

// Whether the window reached its target frame. The raw value is the persisted form.
enum class WindowPlacementOutcome {
    placed,
    failed,
    unverified,
    cancelled,
    superseded,
};

QString rawValue(WindowPlacementOutcome outcome);
QString toString(WindowPlacementOutcome outcome); // same as rawValue
std::optional<WindowPlacementOutcome> windowPlacementOutcomeFromRawValue(QStringView rawValue);
void PrintTo(WindowPlacementOutcome outcome, std::ostream *os);

// How the window moved. "Compositor" is the screen-captured proxy animation, "sampled" the
// sampled accessibility animation, "immediate" one frame write, "native" the application's own
// tiling menu item; a recovery completed the move after a proxy attempt had failed. The first six
// kinds carry the reason the proxy was not used or failed; the others carry none.
class WindowTransitionAnimationOutcome {
public:
    enum class Kind {
        compositorFailed,
        immediate,
        sampled,
        sampledRecovery,
        immediateRecovery,
        nativeRecovery,
        noOp,
        compositor,
        native,
        cancelled,
        superseded,
    };

    // A reason-carrying kind without a reason carries unknown; the others drop any reason.
    explicit WindowTransitionAnimationOutcome(Kind kind,
                                              std::optional<WindowAnimationFailureReason> reason = std::nullopt);

    static WindowTransitionAnimationOutcome compositorFailed(WindowAnimationFailureReason reason);
    static WindowTransitionAnimationOutcome immediate(WindowAnimationFailureReason reason);
    static WindowTransitionAnimationOutcome sampled(WindowAnimationFailureReason reason);
    static WindowTransitionAnimationOutcome sampledRecovery(WindowAnimationFailureReason reason);
    static WindowTransitionAnimationOutcome immediateRecovery(WindowAnimationFailureReason reason);
    static WindowTransitionAnimationOutcome nativeRecovery(WindowAnimationFailureReason reason);
    static WindowTransitionAnimationOutcome noOp() { return WindowTransitionAnimationOutcome(Kind::noOp); }
    static WindowTransitionAnimationOutcome compositor() { return WindowTransitionAnimationOutcome(Kind::compositor); }
    static WindowTransitionAnimationOutcome native() { return WindowTransitionAnimationOutcome(Kind::native); }
    static WindowTransitionAnimationOutcome cancelled() { return WindowTransitionAnimationOutcome(Kind::cancelled); }
    static WindowTransitionAnimationOutcome superseded() { return WindowTransitionAnimationOutcome(Kind::superseded); }

    // The outcome whose name equals name exactly; a reason-carrying one takes reason, or unknown.
    static std::optional<WindowTransitionAnimationOutcome> fromName(QStringView name,
                                                                    std::optional<WindowAnimationFailureReason> reason);

    static bool carriesReason(Kind kind);

    Kind kind() const { return m_kind; }
    std::optional<WindowAnimationFailureReason> reason() const { return m_reason; }
    QString name() const; // "compositor_failed", "sampled_recovery", ...

    // An immediate write for an expected reason (reduce motion, say) is no failure; every other
    // reason-carrying outcome is one.
    bool isFailure() const;
    bool isRecovery() const;
    bool usedSampledAccessibility() const;

    bool operator==(const WindowTransitionAnimationOutcome &) const = default;

private:
    Kind m_kind;
    std::optional<WindowAnimationFailureReason> m_reason; // present exactly for the carrying kinds
};

QString toString(WindowTransitionAnimationOutcome::Kind kind); // the case name
QString toString(const WindowTransitionAnimationOutcome &outcome); // "sampled(reduceMotion)"
void PrintTo(const WindowTransitionAnimationOutcome &outcome, std::ostream *os);

} // namespace Vorazar
