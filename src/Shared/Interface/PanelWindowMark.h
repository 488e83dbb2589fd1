#pragma once

class QWidget;

namespace Vorazar::PanelWindowMark {

// Counts a top-level widget as a panel whatever its flags say (the menu-bar launcher): the
// application shell lists it among the panels, never among the titled windows.
void mark(QWidget &widget);
bool isMarked(const QWidget &widget);

} // namespace Vorazar::PanelWindowMark
