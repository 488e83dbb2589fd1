/*
 * Holds the table of chapter names and icons and the rules for moving between chapters. Free
 * functions look up a row by the step's numeric value. OnboardingFlowState filters the full list
 * in chapters(), which jump() consults, while advance() encodes the same gaps in its own switch,
 * so a new chapter or condition has to be handled in the table, in chapters() and in advance()
 * alike. Both moves judge permissions by a snapshot the caller supplies.
 */
#include "Features/Onboarding/OnboardingFlow.h"

#include "Features/Onboarding/OnboardingLesson.h"
#include "Features/Settings/SettingsSection.h"
#include "Shared/EnumLookup.h"

#include <QHashFunctions>

#include <ostream>

namespace Vorazar {

namespace {

struct OnboardingStepRow {
    OnboardingStep step;
    const char *storageName;
    const char *label; // empty: the title of the feature's settings section
    const char *systemImage;
};

constexpr std::array<OnboardingStepRow, onboardingStepCount> onboardingStepRows{{
    {OnboardingStep::welcome, "welcome", "Welcome", "sparkles"},
    {OnboardingStep::permissions, "permissions", "Access", "lock.open"},
    {OnboardingStep::keyboard, "keyboard", "Keyboard", "keyboard"},
    {OnboardingStep::switcher, "switcher", "Switcher", "rectangle.on.rectangle"},
    {OnboardingStep::edgeSnap, "edgeSnap", "", "rectangle.lefthalf.inset.filled"},
    {OnboardingStep::snapIsland, "snapIsland", "", "rectangle.3.group"},
    {OnboardingStep::tiling, "tiling", "Tiling", "square.grid.2x2"},
    {OnboardingStep::displays, "displays", "Displays", "display.2"},
    {OnboardingStep::finale, "finale", "Ready", "checkmark.seal"},
}};
// onboardingStepRow() indexes the table by enum value without searching, so a row out of order
// would return another chapter's texts; this stops the build instead.
static_assert(rowsFollowCases(onboardingStepRows, allOnboardingSteps, &OnboardingStepRow::step));

const OnboardingStepRow &onboardingStepRow(OnboardingStep step)
{
    return onboardingStepRows[static_cast<std::size_t>(step)];
}

} // namespace

QString storageName(OnboardingStep step) { return QString::fromLatin1(onboardingStepRow(step).storageName); }

QString toString(OnboardingStep step) { return storageName(step); }

std::optional<OnboardingStep> onboardingStepFromStorageName(QStringView name)
{
    return caseWithRawValue(
        onboardingStepRows, name, [](const OnboardingStepRow &row) { return QLatin1StringView(row.storageName); },
        &OnboardingStepRow::step);
}

std::optional<OnboardingStep> onboardingStepFromRawValue(int rawValue)
{
    // Checked before the cast, so that a number outside 0 to 8 never becomes a step the table
    // lookup would index with.
    if (rawValue < 0 || rawValue >= int(onboardingStepCount))
        return std::nullopt;
    return static_cast<OnboardingStep>(rawValue);
}

QString label(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::edgeSnap:
        return title(SettingsSection::edgeSnap);
    case OnboardingStep::snapIsland:
        return title(SettingsSection::snapIsland);
    default:
        return QString::fromLatin1(onboardingStepRow(step).label);
    }
}

QString systemImage(OnboardingStep step) { return QString::fromLatin1(onboardingStepRow(step).systemImage); }

std::optional<OnboardingLesson> lesson(OnboardingStep step) { return onboardingLessonFromStep(step); }

bool isLesson(OnboardingStep step) { return lesson(step).has_value(); }

// The :: is needed, because inside this namespace the plain name finds this overload, and it takes
// no int.
size_t qHash(OnboardingStep step, size_t seed) noexcept { return ::qHash(static_cast<int>(step), seed); }

void PrintTo(OnboardingStep step, std::ostream *os) { *os << storageName(step).toStdString(); }

OnboardingFlowState::OnboardingFlowState(OnboardingStep step_, bool hasMultipleDisplays_, bool hasAccessChapter_)
    : step(step_ == OnboardingStep::displays && !hasMultipleDisplays_ ? OnboardingStep::finale : step_)
    , hasMultipleDisplays(hasMultipleDisplays_)
    , hasAccessChapter(hasAccessChapter_)
{
    if (step == OnboardingStep::permissions && !hasAccessChapter)
        step = OnboardingStep::keyboard;
}

QList<OnboardingStep> OnboardingFlowState::chapters() const
{
    QList<OnboardingStep> result;
    for (OnboardingStep candidate : allOnboardingSteps) {
        if ((candidate != OnboardingStep::displays || hasMultipleDisplays)
            && (candidate != OnboardingStep::permissions || hasAccessChapter))
            result.append(candidate);
    }
    return result;
}

bool OnboardingFlowState::advance(const PermissionSnapshot &snapshot)
{
    switch (step) {
    case OnboardingStep::welcome:
        // Having the core features alone does not skip the Access chapter: if anything else is
        // missing it is shown, and the next advance() can leave it at once.
        step =
            snapshot.isFullyConfigured() || !hasAccessChapter ? OnboardingStep::keyboard : OnboardingStep::permissions;
        return true;
    case OnboardingStep::permissions:
        if (!snapshot.canRunCoreFeatures())
            return false;
        step = OnboardingStep::keyboard;
        return true;
    case OnboardingStep::keyboard:
    case OnboardingStep::switcher:
    case OnboardingStep::edgeSnap:
    case OnboardingStep::snapIsland:
        // Adding 1 is valid only because switcher, edgeSnap, snapIsland and tiling exist in every
        // flow; snapIsland, 5, becomes tiling, 6.
        step = static_cast<OnboardingStep>(static_cast<int>(step) + 1);
        return true;
    case OnboardingStep::tiling:
        step = hasMultipleDisplays ? OnboardingStep::displays : OnboardingStep::finale;
        return true;
    case OnboardingStep::displays:
        step = OnboardingStep::finale;
        return true;
    case OnboardingStep::finale:
        break;
    }
    return false;
}

bool OnboardingFlowState::jump(OnboardingStep target, const PermissionSnapshot &snapshot)
{
    if (target == step || !chapters().contains(target))
        return false;
    // Compares by enum order, so welcome and the Access chapter stay reachable without the
    // permission, while lessons and the finale are refused, backward moves included.
    if (target > OnboardingStep::permissions && !snapshot.canRunCoreFeatures())
        return false;
    step = target;
    return true;
}

} // namespace Vorazar
