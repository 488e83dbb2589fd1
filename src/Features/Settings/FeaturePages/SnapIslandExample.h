#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/SnapIsland/SnapIslandConfiguration.h"
#include "Features/SnapIsland/SnapIslandPresentation.h"
#include "Features/SnapIsland/Views/SnapOverlayModel.h"
#include "Shared/Scheduler.h"
#include "Shared/Subscription.h"

#include <QWidget>

#include <optional>

class QBoxLayout;

namespace Vorazar {

class DisplayPreview;
class PreferencesStore;
class SnapIslandView;

// The Snap Island walkthrough's try-it example: the user's island beside a miniature display.
// Clicking a tile draws its layout with the user's window gap. Writes nothing; follows the
// island's configuration and the gap as they change.
class SnapIslandExample : public QWidget {
public:
    static constexpr double displayWidth = 240;
    static constexpr double displayHeight = 140;
    static constexpr double rowSpacing = 24;
    static constexpr double columnSpacing = 16;

    // Where no display can have a notch the example draws no connector.
    SnapIslandExample(PreferencesStore &preferences, Scheduler &scheduler, bool displaysCanHaveNotch,
                      QWidget *parent = nullptr);
    ~SnapIslandExample() override;

    // The connector over the island: 180 x 24 when it attaches to the notch and a display can
    // have one, none otherwise.
    static SnapIslandPresentation previewPresentation(const SnapIslandConfiguration &configuration,
                                                      bool displaysCanHaveNotch = true);
    // The selection kept when it is still configured, else the first configured layout.
    static std::optional<WindowAction> keptSelection(std::optional<WindowAction> selected,
                                                     const SnapIslandConfiguration &configuration);
    // Side by side when the island and a 240-point display fit in `width`.
    static bool fitsSideBySide(double width, const SnapIslandConfiguration &configuration,
                               bool displaysCanHaveNotch = true);

    const SnapOverlayModel &model() const { return m_model; }
    SnapIslandView *island() const { return m_island; }
    DisplayPreview *display() const { return m_display; }
    bool isSideBySide() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow(const SnapIslandConfiguration &configuration);
    void select(WindowAction action);
    void arrange();

    PreferencesStore &m_preferences;
    const bool m_displaysCanHaveNotch;
    SnapOverlayModel m_model;
    SnapIslandView *m_island;
    DisplayPreview *m_display;
    QBoxLayout *m_arrangement;
    Subscription m_configuration;
    Subscription m_gap;
};

} // namespace Vorazar
