#pragma once

#include "Preferences/PermissionRequirement.h"
#include "Shared/EnumCases.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <iosfwd>
#include <optional>

namespace Vorazar {

enum class OnboardingLesson;

// The chapters of the guide, in chapter order; steps compare by that order. The storage name
// (the case name) is how a chapter is remembered to resume at.
enum class OnboardingStep {
    welcome,
    permissions,
    keyboard,
    switcher,
    edgeSnap,
    snapIsland,
    tiling,
    displays,
    finale,
};

inline constexpr std::size_t onboardingStepCount = 9;
inline constexpr std::array<OnboardingStep, onboardingStepCount> allOnboardingSteps =
    enumCases<OnboardingStep, onboardingStepCount>();

QString storageName(OnboardingStep step);
QString toString(OnboardingStep step); // same as storageName
// Exact, case-sensitive.
std::optional<OnboardingStep> onboardingStepFromStorageName(QStringView name);
std::optional<OnboardingStep> onboardingStepFromRawValue(int rawValue);
QString label(OnboardingStep step);
QString systemImage(OnboardingStep step);
std::optional<OnboardingLesson> lesson(OnboardingStep step);
bool isLesson(OnboardingStep step);

size_t qHash(OnboardingStep step, size_t seed = 0) noexcept;
void PrintTo(OnboardingStep step, std::ostream *os);

// The current chapter and every move between chapters. Lessons need Accessibility; the welcome
// skips the Access chapter only when nothing at all is missing.
struct OnboardingFlowState {
    OnboardingStep step = OnboardingStep::welcome;
    bool hasMultipleDisplays = false; // the displays lesson exists only then
    // False where the platform decides both permissions (nothing can be asked or granted): the
    // guide has no Access chapter.
    bool hasAccessChapter = true;

    OnboardingFlowState() = default;
    // On one display the displays lesson becomes the finale; without an Access chapter the
    // keyboard lesson stands in for it.
    OnboardingFlowState(OnboardingStep step, bool hasMultipleDisplays, bool hasAccessChapter = true);

    // Every step in order, without the displays lesson on one display and without the Access
    // chapter where there is none.
    QList<OnboardingStep> chapters() const;
    // Returns whether the step changed.
    bool advance(const PermissionSnapshot &snapshot);
    bool jump(OnboardingStep target, const PermissionSnapshot &snapshot);

    bool operator==(const OnboardingFlowState &) const = default;
};

} // namespace Vorazar
