/*
 * Supplies the fixed content of the settings walkthroughs: which items a feature id shows, in what
 * order, and the wording around them. featureWalkthroughItems builds its list afresh on each call,
 * so nothing is kept between calls. Binding texts are not stored in the items: a shortcut row
 * carries only a command, and exampleShortcutLabel turns a command into text from the shortcut
 * table it is handed. The Mission Control legend goes through the same lookup, so its lines follow
 * that table too.
 */
#include "Features/Settings/FeatureWalkthroughContent.h"

#include "Features/Shortcuts/ShortcutDefinition.h"

namespace Vorazar {

// Returns the enumerator's own spelling. The switch has no default, so a compiler that checks enum
// switches can point out a kind added without a case here.
QString toString(FeatureWalkthroughItemKind kind)
{
    switch (kind) {
    case FeatureWalkthroughItemKind::snapIslandExample:
        return QStringLiteral("snapIslandExample");
    case FeatureWalkthroughItemKind::switcherShortcutRow:
        return QStringLiteral("switcherShortcutRow");
    case FeatureWalkthroughItemKind::windowOverlayExample:
        return QStringLiteral("windowOverlayExample");
    case FeatureWalkthroughItemKind::gestureExample:
        return QStringLiteral("gestureExample");
    case FeatureWalkthroughItemKind::missionControlExample:
        return QStringLiteral("missionControlExample");
    case FeatureWalkthroughItemKind::text:
        return QStringLiteral("text");
    }
    // Reached only by a value outside the enumerators, for instance one cast from an integer; the
    // result is then a null string.
    return {};
}

namespace {

FeatureWalkthroughItem walkthroughItem(FeatureWalkthroughItemKind kind, QString title = {})
{
    return {kind, std::move(title)};
}

FeatureWalkthroughItem walkthroughText(const char *text)
{
    return walkthroughItem(FeatureWalkthroughItemKind::text, QString::fromUtf8(text));
}

// Fills the fields by position (kind, title, command), so their order in FeatureWalkthroughItem
// matters here and in walkthroughItem.
FeatureWalkthroughItem walkthroughShortcutRow(const char *title, ShortcutCommand command)
{
    return {FeatureWalkthroughItemKind::switcherShortcutRow, QString::fromUtf8(title), command};
}

} // namespace

QList<FeatureWalkthroughItem> featureWalkthroughItems(const QString &featureID)
{
    using Kind = FeatureWalkthroughItemKind;
    if (featureID == u"snapIsland")
        return {walkthroughItem(Kind::snapIslandExample),
                walkthroughText("Drag a window toward the top of the display. Move onto a layout in the island, "
                                "then release to apply it.")};
    if (featureID == u"commandTab")
        return {
            walkthroughShortcutRow("Switch between windows", ShortcutCommand::switchWindows),
            walkthroughShortcutRow("Switch backward between windows", ShortcutCommand::switchWindowsReverse),
            walkthroughShortcutRow("Switch within the current app", ShortcutCommand::switchApplication),
            walkthroughShortcutRow("Switch backward within the current app", ShortcutCommand::switchApplicationReverse),
            walkthroughText("Release the held modifier to select a window.")};
    if (featureID == u"dockPreview")
        return {walkthroughItem(Kind::windowOverlayExample),
                walkthroughText("Rest the pointer on an app's panel button to see its windows. Select a preview to "
                                "focus it, or use its close button to close that window. For minimized windows, "
                                "left-click and right-click restore to different workspaces. Choose the click behavior "
                                "above. Hover the file manager to eject an external disk or disk image. Ejecting "
                                "also removes other volumes on the same disk.")};
    // Both gestures share one kind and differ only in the flag: "aeroShake" gives isShake true,
    // "flickDock" gives false. Neither list has a text item; gestureExplanation holds the words
    // for a gesture, chosen by a flag of the same meaning.
    if (featureID == u"aeroShake" || featureID == u"flickDock") {
        FeatureWalkthroughItem gesture = walkthroughItem(Kind::gestureExample);
        gesture.isShake = featureID == u"aeroShake";
        return {gesture};
    }
    if (featureID == u"missionControl")
        return {walkthroughItem(Kind::missionControlExample),
                walkthroughText("In Mission Control, place the pointer over a window and use the assigned shortcut "
                                "to close it or quit its app.")};
    return {};
}

QString FeatureWalkthroughText::notAssigned() { return QStringLiteral("Not assigned"); }

QString FeatureWalkthroughText::reduceMotionNote()
{
    return QStringLiteral("Preview animation is paused because Reduce Motion is enabled in the system.");
}

QString FeatureWalkthroughText::gestureExplanation(bool isShake)
{
    return isShake ? QStringLiteral("Shake a window by its title bar to hide the other windows. Shake again to "
                                    "restore them.")
                   : QStringLiteral("Click the active app's panel button again. Its windows minimize into the "
                                    "panel; windows from other apps stay open.");
}

QString FeatureWalkthroughText::gestureAccessibilityLabel(bool isShake)
{
    return isShake ? QStringLiteral("Example: other windows hide while the dragged window remains visible")
                   : QStringLiteral("Example: both Notes windows minimize into the panel; the file manager window "
                                    "stays open");
}

QString exampleShortcutLabel(const CommandShortcuts &shortcuts, ShortcutCommand command,
                             const Platform::KeyboardLayout *layout)
{
    const auto found = shortcuts.find(command);
    // An absent entry means the command has no binding. `found` must not be dereferenced then, so
    // this return comes before the label is asked for.
    if (found == shortcuts.end())
        return FeatureWalkthroughText::notAssigned();
    return found->second.displayString(layout);
}

ShortcutCommand missionControlKeyCapCommand(bool quitsApp)
{
    return quitsApp ? ShortcutCommand::missionControlQuit : ShortcutCommand::missionControlClose;
}

// Joins the two parts without adding a separator, so the space has to come from `suffix`. With no
// binding for the close command, the first legend line reads "Not assigned closes the hovered
// window".
QString MissionControlLegendLine::text(const CommandShortcuts &shortcuts, const Platform::KeyboardLayout *layout) const
{
    return exampleShortcutLabel(shortcuts, command, layout) + suffix;
}

QList<MissionControlLegendLine> missionControlLegend()
{
    // The order matters for the wording: "minimizes it" and "quits its app" refer back to the
    // window named in the first line.
    return {
        {QStringLiteral("xmark.rectangle"), ShortcutCommand::missionControlClose,
         QStringLiteral(" closes the hovered window")},
        {QStringLiteral("minus.rectangle"), ShortcutCommand::missionControlMinimize, QStringLiteral(" minimizes it")},
        {QStringLiteral("app.badge.checkmark"), ShortcutCommand::missionControlQuit,
         QStringLiteral(" quits its app and closes all its windows")},
    };
}

} // namespace Vorazar
