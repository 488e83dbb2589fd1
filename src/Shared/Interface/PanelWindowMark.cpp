/*
 * Keeps the panel mark as a dynamic property on the widget itself, so an unmarked widget reads as
 * false.
 */
#include "Shared/Interface/PanelWindowMark.h"

#include <QVariant>
#include <QWidget>

namespace Vorazar::PanelWindowMark {

namespace {

const char property[] = "vorazarPanel";

} // namespace

void mark(QWidget &widget) { widget.setProperty(property, true); }

bool isMarked(const QWidget &widget) { return widget.property(property).toBool(); }

} // namespace Vorazar::PanelWindowMark
