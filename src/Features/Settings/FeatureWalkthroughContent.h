#pragma once

#include "Features/Shortcuts/ShortcutCommand.h"

#include <QList>
#include <QString>

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

// One item of a feature page's "How it works" column, top to bottom.
enum class FeatureWalkthroughItemKind {
    snapIslandExample,
    switcherShortcutRow, // `title` and `command`
    windowOverlayExample, // the panel preview form, "Project notes" selected first
    gestureExample, // `isShake` picks shaking or the panel flick
    missionControlExample,
    text, // `title` holds the explanation
};

QString toString(FeatureWalkthroughItemKind kind);

struct FeatureWalkthroughItem {
    FeatureWalkthroughItemKind kind = FeatureWalkthroughItemKind::text;
    QString title;
    ShortcutCommand command = ShortcutCommand::switchWindows;
    bool isShake = false;

    bool operator==(const FeatureWalkthroughItem &) const = default;
};

// What the walkthrough shows for a feature id (exact, case-sensitive); empty for "edgeSnap" and
// every id it does not know.
QList<FeatureWalkthroughItem> featureWalkthroughItems(const QString &featureID);

namespace FeatureWalkthroughText {
QString notAssigned();
// Shown under an example whose animation stands still.
QString reduceMotionNote();
QString gestureExplanation(bool isShake);
QString gestureAccessibilityLabel(bool isShake);
} // namespace FeatureWalkthroughText

// The text of a command's binding for the examples: "Not assigned" when the table has none (no
// default fallback), else the binding as the layout labels it, with only Ctrl, Alt, Shift, Super.
QString exampleShortcutLabel(const CommandShortcuts &shortcuts, ShortcutCommand command,
                             const Platform::KeyboardLayout *layout);

// The Mission Control example's key cap: the quit command's binding in the quit half of the
// script, the close command's otherwise.
ShortcutCommand missionControlKeyCapCommand(bool quitsApp);

// One line of the Mission Control legend: its symbol, its command and the text after the binding.
struct MissionControlLegendLine {
    QString symbol;
    ShortcutCommand command = ShortcutCommand::missionControlClose;
    QString suffix;

    bool operator==(const MissionControlLegendLine &) const = default;

    QString text(const CommandShortcuts &shortcuts, const Platform::KeyboardLayout *layout) const;
};

QList<MissionControlLegendLine> missionControlLegend();

} // namespace Vorazar
