/*
 * Computes edits to the island's configuration as values: the layout and restore functions copy
 * the configuration they are given, change the copy and return it, so storing the result is left
 * to the caller. Layout edits first turn the shown actions back into raw names, then add, reorder
 * or drop one. The second half is the draft of a slider, which moves from beginEditing through
 * write to endEditing. While editing, values collect in the draft; otherwise write hands them
 * straight back to be stored.
 */
#include "Features/SnapIsland/Settings/SnapIslandEditing.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace SnapIslandEditing {

namespace {

QStringList islandEditNames(const QList<WindowAction> &actions)
{
    QStringList names;
    names.reserve(actions.size());
    for (const WindowAction action : actions)
        names << rawValue(action);
    return names;
}

} // namespace

QList<WindowAction> availableActions(const SnapIslandConfiguration &configuration)
{
    const QList<WindowAction> shown = configuration.actions();
    QList<WindowAction> available;
    for (const WindowAction action : SnapIslandLayout::actions()) {
        if (!shown.contains(action))
            available << action;
    }
    return available;
}

bool canRestoreLayouts(const SnapIslandConfiguration &configuration)
{
    return configuration.actions() != SnapIslandLayout::actions();
}

bool canRestoreAppearance(const SnapIslandConfiguration &configuration)
{
    const SnapIslandConfiguration defaults;
    return configuration.tileScale != defaults.tileScale || configuration.attachesToNotch != defaults.attachesToNotch;
}

bool canRestoreActivation(const SnapIslandConfiguration &configuration, bool onlyNearNotch)
{
    const SnapIslandConfiguration defaults;
    return onlyNearNotch
        && (configuration.triggerWidth != defaults.triggerWidth || configuration.triggerDepth != defaults.triggerDepth);
}

LayoutEdit adding(WindowAction action, const SnapIslandConfiguration &configuration)
{
    SnapIslandConfiguration next = configuration;
    next.layoutNames = islandEditNames(configuration.actions());
    // Expects an action from availableActions: there is no test here, so one already shown would
    // be listed twice.
    next.layoutNames << rawValue(action);
    return {next, action};
}

LayoutEdit restoringLayouts(const SnapIslandConfiguration &configuration)
{
    SnapIslandConfiguration next = configuration;
    next.layoutNames = islandEditNames(SnapIslandLayout::actions());
    return {next, SnapIslandLayout::actions().first()};
}

SnapIslandConfiguration restoringAppearance(const SnapIslandConfiguration &configuration)
{
    const SnapIslandConfiguration defaults;
    SnapIslandConfiguration next = configuration;
    next.tileScale = defaults.tileScale;
    next.attachesToNotch = defaults.attachesToNotch;
    return next;
}

SnapIslandConfiguration restoringActivation(const SnapIslandConfiguration &configuration)
{
    const SnapIslandConfiguration defaults;
    SnapIslandConfiguration next = configuration;
    next.triggerWidth = defaults.triggerWidth;
    next.triggerDepth = defaults.triggerDepth;
    return next;
}

LayoutEdit moving(std::optional<WindowAction> selected, qsizetype index, const SnapIslandConfiguration &configuration)
{
    const QList<WindowAction> shown = configuration.actions();
    // Dereferenced unchecked, so selectedAction must yield a layout even when `selected` is empty.
    const WindowAction selection = *configuration.selectedAction(selected);
    SnapIslandConfiguration next = configuration;
    next.layoutNames = islandEditNames(SnapIslandLayoutOrder::moving(selection, index, shown));
    return {next, selection};
}

std::optional<LayoutRemovalEdit> removing(std::optional<WindowAction> selected,
                                          const SnapIslandConfiguration &configuration)
{
    const QList<WindowAction> shown = configuration.actions();
    const WindowAction selection = *configuration.selectedAction(selected);
    std::optional<SnapIslandLayoutRemoval> removal = SnapIslandLayoutRemoval::removing(selection, configuration);
    if (!removal)
        return std::nullopt;
    const QList<WindowAction> remaining = removal->configurationAfterRemoval.actions();
    // With three layouts, removing the first gives min(0, 1) = 0, the one that moved up; removing
    // the third gives min(2, 1) = 1, the new last. The remaining list must not be empty, or the
    // index would be -1.
    const qsizetype index = std::min(shown.indexOf(selection), remaining.size() - 1);
    return LayoutRemovalEdit{*removal, remaining.at(index)};
}

std::optional<LayoutEdit> undoing(const SnapIslandLayoutRemoval &removal, const SnapIslandConfiguration &configuration)
{
    std::optional<SnapIslandConfiguration> restored = removal.restoring(configuration);
    if (!restored)
        return std::nullopt;
    return LayoutEdit{*restored, removal.action};
}

} // namespace SnapIslandEditing

SnapIslandActivationDraft SnapIslandActivationDraft::forTitle(QStringView title)
{
    const SnapIslandConfiguration defaults;
    // An exact match on the text: a title worded or translated differently gets the depth range.
    if (title == u"Width")
        return {120, 600, defaults.triggerWidth};
    return {40, 180, defaults.triggerDepth};
}

double SnapIslandActivationDraft::bounded(double value) const
{
    // Must come before the clamp, which would let NaN through. Infinity also gives the default,
    // not the nearer bound.
    if (!std::isfinite(value))
        return defaultValue;
    return std::clamp(value, lowerBound, upperBound);
}

// A draft wins over the stored value. A stored width of 700 shows as 600 but is not rewritten
// here.
double SnapIslandActivationDraft::displayed(double stored) const { return bounded(draft.value_or(stored)); }

// Compares the raw stored value, not the bounded one, and a pending draft counts even if it equals
// the default.
bool SnapIslandActivationDraft::canReset(double stored) const { return draft.has_value() || stored != defaultValue; }

void SnapIslandActivationDraft::beginEditing(double stored)
{
    // Starts from what is shown, so the knob does not jump. As this becomes the draft, pressing
    // and releasing without a move still yields a value to store: 600 for a stored width of 700.
    const double shown = displayed(stored);
    isEditing = true;
    draft = shown;
}

std::optional<double> SnapIslandActivationDraft::write(double value)
{
    if (isEditing) {
        draft = bounded(value);
        return std::nullopt;
    }
    return bounded(value);
}

std::optional<double> SnapIslandActivationDraft::endEditing()
{
    isEditing = false;
    return commit();
}

std::optional<double> SnapIslandActivationDraft::commit()
{
    std::optional<double> pending;
    if (draft)
        pending = bounded(*draft);
    // Cleared once read, so a second commit returns nothing and the draft is stored only once.
    draft.reset();
    return pending;
}

// Leaves isEditing as it is: if the knob is still held, the next write starts a new draft.
void SnapIslandActivationDraft::storedValueChanged() { draft.reset(); }

double SnapIslandActivationDraft::reset()
{
    draft.reset();
    return defaultValue;
}

QString snapIslandPointsText(double value, QStringView unit)
{
    // The value must be finite and fit a long long, as the cast is undefined otherwise.
    return QString::number(static_cast<long long>(std::trunc(value))) + u' ' + unit.toString();
}

} // namespace Vorazar
