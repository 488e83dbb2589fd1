/*
 * Holds the strings that callers pass to the accessibility client as attribute and action names,
 * and compare with the roles and subroles it reads back. They are matched as exact text, so a
 * changed letter here makes a read fail or a comparison miss without any compile error. Being
 * inline constants, they exist once in the program however many files include them. Some strings
 * occur in two groups, so a string tells its meaning only together with the place it was used.
 */
#pragma once

#include <QString>

// The accessibility vocabulary: attribute, role, subrole and action names as the system
// stores and compares them. Both backends answer to these names.
namespace Vorazar::Platform::AXName {

// Attributes
inline const QString role = QStringLiteral("AXRole");
inline const QString subrole = QStringLiteral("AXSubrole");
inline const QString title = QStringLiteral("AXTitle");
inline const QString identifier = QStringLiteral("AXIdentifier");
// Position and size are separate attributes, so moving and resizing a window takes two writes. The
// position is the top left corner, with y running down.
inline const QString position = QStringLiteral("AXPosition");
inline const QString size = QStringLiteral("AXSize");
inline const QString minimized = QStringLiteral("AXMinimized");
inline const QString fullScreen = QStringLiteral("AXFullScreen");
inline const QString modal = QStringLiteral("AXModal");
// A flag on a window, whereas mainWindow below is asked of the application and answers with the
// window element; focused and focusedWindow pair up in the same way.
inline const QString main = QStringLiteral("AXMain");
inline const QString focused = QStringLiteral("AXFocused");
inline const QString enabled = QStringLiteral("AXEnabled");
inline const QString sheets = QStringLiteral("AXSheets");
inline const QString windows = QStringLiteral("AXWindows");
inline const QString children = QStringLiteral("AXChildren");
inline const QString parent = QStringLiteral("AXParent");
// The same text as windowRole: as an attribute it leads from an element to the window that
// contains it, as a role it says that the element is a window.
inline const QString window = QStringLiteral("AXWindow");
// Unlike the window attribute, this can lead to a sheet when the element sits inside one.
inline const QString topLevelUIElement = QStringLiteral("AXTopLevelUIElement");
inline const QString focusedWindow = QStringLiteral("AXFocusedWindow");
inline const QString mainWindow = QStringLiteral("AXMainWindow");
inline const QString focusedUIElement = QStringLiteral("AXFocusedUIElement");
inline const QString focusedApplication = QStringLiteral("AXFocusedApplication");
inline const QString frontmost = QStringLiteral("AXFrontmost");
inline const QString hidden = QStringLiteral("AXHidden");
inline const QString enhancedUserInterface = QStringLiteral("AXEnhancedUserInterface");
// The button attributes are read from a window and give the button element, which can then be
// pressed with pressAction. The subroles further down carry the same text for the close and
// minimize buttons, but identify a button already in hand.
inline const QString closeButton = QStringLiteral("AXCloseButton");
inline const QString minimizeButton = QStringLiteral("AXMinimizeButton");
inline const QString zoomButton = QStringLiteral("AXZoomButton");
inline const QString fullScreenButton = QStringLiteral("AXFullScreenButton");
inline const QString menuBar = QStringLiteral("AXMenuBar");
inline const QString menuItemMarkChar = QStringLiteral("AXMenuItemMarkChar");
inline const QString menuItemCmdVirtualKey = QStringLiteral("AXMenuItemCmdVirtualKey");
inline const QString menuItemCmdChar = QStringLiteral("AXMenuItemCmdChar");
// A bit mask in which the Command key is implied: zero means Command alone, and a separate bit
// says that Command is not part of the shortcut.
inline const QString menuItemCmdModifiers = QStringLiteral("AXMenuItemCmdModifiers");

// Roles
inline const QString systemWideRole = QStringLiteral("AXSystemWide");
inline const QString applicationRole = QStringLiteral("AXApplication");
inline const QString windowRole = QStringLiteral("AXWindow");
inline const QString sheetRole = QStringLiteral("AXSheet");
inline const QString buttonRole = QStringLiteral("AXButton");
inline const QString groupRole = QStringLiteral("AXGroup");
inline const QString menuBarRole = QStringLiteral("AXMenuBar");
inline const QString menuBarItemRole = QStringLiteral("AXMenuBarItem");
inline const QString menuRole = QStringLiteral("AXMenu");
inline const QString menuItemRole = QStringLiteral("AXMenuItem");
inline const QString popoverRole = QStringLiteral("AXPopover");

// Subroles
inline const QString standardWindowSubrole = QStringLiteral("AXStandardWindow");
inline const QString dialogSubrole = QStringLiteral("AXDialog");
inline const QString systemDialogSubrole = QStringLiteral("AXSystemDialog");
inline const QString floatingWindowSubrole = QStringLiteral("AXFloatingWindow");
inline const QString unknownSubrole = QStringLiteral("AXUnknown");
inline const QString closeButtonSubrole = QStringLiteral("AXCloseButton");
inline const QString minimizeButtonSubrole = QStringLiteral("AXMinimizeButton");

// Actions
inline const QString pressAction = QStringLiteral("AXPress");
// Brings a window forward among its application's windows; it does not by itself make that
// application the frontmost one.
inline const QString raiseAction = QStringLiteral("AXRaise");
inline const QString showMenuAction = QStringLiteral("AXShowMenu");

} // namespace Vorazar::Platform::AXName
