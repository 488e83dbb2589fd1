/*
 * Runs a small snap island next to a miniature display and keeps the two in step. A configuration
 * change enters through follow(), which updates the model, settles the selection, resizes the
 * island and lays the pair out again; a clicked tile enters through select(). Both paths set the
 * model's selection and the display's content together, so the highlighted tile and the drawn
 * layout agree.
 */
#include "Features/Settings/FeaturePages/SnapIslandExample.h"

#include "Features/Layouts/Views/DisplayPreview.h"
#include "Features/SnapIsland/SnapIslandLayout.h"
#include "Features/SnapIsland/Views/SnapIslandView.h"
#include "Preferences/PreferencesStore.h"

#include <QBoxLayout>

namespace Vorazar {

// The island is built from m_model, so the model must stay declared before it in the class.
SnapIslandExample::SnapIslandExample(PreferencesStore &preferences, Scheduler &scheduler, bool displaysCanHaveNotch,
                                     QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_displaysCanHaveNotch(displaysCanHaveNotch)
    , m_island(new SnapIslandView(
          m_model, [this](WindowAction action) { select(action); }, {}, this))
    , m_display(new DisplayPreview(scheduler, std::nullopt, preferences.snapGap.value(), displayHeight, this))
    , m_arrangement(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    setObjectName(QStringLiteral("SnapIslandExample"));
    m_arrangement->setContentsMargins(0, 0, 0, 0);
    // The stretches at both ends keep the pair centred in a row as well as in a column.
    m_arrangement->addStretch();
    m_arrangement->addWidget(m_island, 0, Qt::AlignCenter);
    m_arrangement->addWidget(m_display, 0, Qt::AlignCenter);
    m_arrangement->addStretch();
    m_display->setMinimumHeight(int(displayHeight));
    // Subscribers hear of a change before the store holds it: use the value handed over.
    m_configuration = preferences.snapIslandConfiguration.subscribe(
        [this](const SnapIslandConfiguration &configuration) { follow(configuration); });
    m_gap = preferences.snapGap.subscribe([this](double gap) { m_display->setGap(gap); });
    arrange();
}

// Deleting the island here also takes it off the child list, so the base class does not delete it
// again.
SnapIslandExample::~SnapIslandExample()
{
    // The island observes the model, which goes before the children would.
    delete m_island;
}

// Feeds both the fit test and the model, so the width that is measured belongs to the island that
// is shown.
SnapIslandPresentation SnapIslandExample::previewPresentation(const SnapIslandConfiguration &configuration,
                                                              bool displaysCanHaveNotch)
{
    if (configuration.attachesToNotch && displaysCanHaveNotch)
        return {180, 24, true};
    return SnapIslandPresentation::floating();
}

std::optional<WindowAction> SnapIslandExample::keptSelection(std::optional<WindowAction> selected,
                                                             const SnapIslandConfiguration &configuration)
{
    const QList<WindowAction> actions = configuration.actions();
    if (selected && actions.contains(*selected))
        return selected;
    // front() needs a non-empty list. With layouts A, B, C a selected B stays; if the
    // configuration becomes C, A, the selection falls to C.
    if (actions.isEmpty())
        return std::nullopt;
    return actions.front();
}

// An island 300 wide needs 300 + 24 + 240 = 564, so a width of 564 still gives a row and 563 gives
// a column.
bool SnapIslandExample::fitsSideBySide(double width, const SnapIslandConfiguration &configuration,
                                       bool displaysCanHaveNotch)
{
    const Size island =
        SnapIslandLayout::preferredSize(previewPresentation(configuration, displaysCanHaveNotch), configuration);
    return island.width + rowSpacing + displayWidth <= width;
}

bool SnapIslandExample::isSideBySide() const { return m_arrangement->direction() == QBoxLayout::LeftToRight; }

void SnapIslandExample::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void SnapIslandExample::follow(const SnapIslandConfiguration &configuration)
{
    m_model.setConfiguration(configuration);
    m_model.setPresentation(previewPresentation(configuration, m_displaysCanHaveNotch));
    // The model still holds the selection made under the previous configuration. select() runs
    // even when that selection is kept, which sets the display's content again.
    if (const auto kept = keptSelection(m_model.selectedAction(), configuration)) {
        select(*kept);
    } else {
        m_model.setSelectedAction(std::nullopt);
        m_display->setContent(std::nullopt);
    }
    const Size island = SnapIslandLayout::preferredSize(m_model.presentation(), configuration);
    m_island->setFixedSize(int(island.width), int(island.height));
    // Must come after setConfiguration(): arrange() measures with the model's configuration, not
    // the store's, which may still be the old one during a notification.
    arrange();
}

void SnapIslandExample::select(WindowAction action)
{
    m_model.setSelectedAction(action);
    m_display->setContent(DisplayPreview::layout(action));
}

void SnapIslandExample::arrange()
{
    const bool sideBySide = fitsSideBySide(width(), m_model.configuration(), m_displaysCanHaveNotch);
    m_arrangement->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_arrangement->setSpacing(int(sideBySide ? rowSpacing : columnSpacing));
    if (sideBySide) {
        m_display->setFixedWidth(int(displayWidth));
    } else {
        // setFixedWidth() sets the minimum and the maximum, so both are released; otherwise the
        // display would stay 240 wide in a column.
        m_display->setMinimumWidth(0);
        m_display->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

} // namespace Vorazar
