#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/SnapIsland/SnapIslandConfiguration.h"
#include "Features/SnapIsland/SnapIslandLayout.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace Vorazar {

// The edits the Snap Island page makes to the island's configuration. Each gives the whole new
// configuration, to be stored in one write, and the layout to select after it. Layout names are
// always rewritten from the shown layouts, so unknown and repeated names go at the first edit.
namespace SnapIslandEditing {

struct LayoutEdit {
    SnapIslandConfiguration configuration;
    WindowAction selection;

    bool operator==(const LayoutEdit &) const = default;
};

struct LayoutRemovalEdit {
    SnapIslandLayoutRemoval removal; // its configurationAfterRemoval is what to store
    WindowAction selection;

    bool operator==(const LayoutRemovalEdit &) const = default;
};

// The island set's layouts the island does not show yet, in the set's order.
QList<WindowAction> availableActions(const SnapIslandConfiguration &configuration);
// False only when the island shows the whole set in its default order.
bool canRestoreLayouts(const SnapIslandConfiguration &configuration);
bool canRestoreAppearance(const SnapIslandConfiguration &configuration);
// Never while the island opens on every drag (the activation area is not used then).
bool canRestoreActivation(const SnapIslandConfiguration &configuration, bool onlyNearNotch);

// `action` appended and selected.
LayoutEdit adding(WindowAction action, const SnapIslandConfiguration &configuration);
// The default list in default order, its first layout selected; appearance and activation kept.
LayoutEdit restoringLayouts(const SnapIslandConfiguration &configuration);
SnapIslandConfiguration restoringAppearance(const SnapIslandConfiguration &configuration);
SnapIslandConfiguration restoringActivation(const SnapIslandConfiguration &configuration);

// The selected layout (or the first, see selectedAction) moved to `index`; an index that changes
// nothing still stores the names in normalised form.
LayoutEdit moving(std::optional<WindowAction> selected, qsizetype index, const SnapIslandConfiguration &configuration);
// None when the island shows a single layout. Selects the layout now at the removed one's place
// (the new last one after removing the last).
std::optional<LayoutRemovalEdit> removing(std::optional<WindowAction> selected,
                                          const SnapIslandConfiguration &configuration);
// The configuration to store and the layout to select; none when the island changed since.
std::optional<LayoutEdit> undoing(const SnapIslandLayoutRemoval &removal, const SnapIslandConfiguration &configuration);

} // namespace SnapIslandEditing

// A draft of one activation-area slider: while the knob is held the shown value follows the draft
// and nothing is stored; the draft is stored on release (or when the slider goes away).
struct SnapIslandActivationDraft {
    double lowerBound = 0;
    double upperBound = 0;
    double defaultValue = 0;
    std::optional<double> draft;
    bool isEditing = false;

    // The two sliders of the page: "Width" 120...600 (default 200), any other title the depth,
    // 40...180 (default 96).
    static SnapIslandActivationDraft forTitle(QStringView title);

    // Clamped into the range; the default (unclamped) when not finite.
    double bounded(double value) const;
    double displayed(double stored) const;
    bool canReset(double stored) const;

    void beginEditing(double stored);
    // The value to store now: none while editing (the draft takes it).
    std::optional<double> write(double value);
    // The value to store, if a draft was pending.
    std::optional<double> endEditing();
    std::optional<double> commit();
    // The stored value changed, from here or elsewhere: the draft goes.
    void storedValueChanged();
    // Drops the draft; the default is to be stored.
    double reset();
};

// "199 pt" for 199.9: the whole points, truncated.
QString snapIslandPointsText(double value, QStringView unit);

} // namespace Vorazar
