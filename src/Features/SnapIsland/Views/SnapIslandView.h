#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/SnapIsland/SnapIslandConfiguration.h"
#include "Features/SnapIsland/SnapIslandPresentation.h"
#include "Features/SnapIsland/Views/SnapLayoutTile.h"
#include "Shared/Interface/Material.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace Vorazar {

class AnimationTicker;
class SnapOverlayModel;

// The island's content: the connector band, a header naming the selected layout with a hint, and
// the layout tiles in rows, on the island's surface (black in the notch's silhouette when
// attached, a translucent rounded plate when floating). Without a click handler the tiles follow
// the model's selection alone; with one, each tile is a button. Sized to the island's preferred
// size, so the layout's hit test matches the drawn tiles. With a scheduler in `motion` the title
// cross-fades and the tiles' selection moves on springs; `motion.frame` hears of every step.
class SnapIslandView : public QWidget {
public:
    using SelectHandler = std::function<void(WindowAction)>;

    static constexpr SpringCurve titleSpring{0.12, 0.85};

    explicit SnapIslandView(SnapOverlayModel &model, SelectHandler onSelect = {}, SnapIslandMotion motion = {},
                            QWidget *parent = nullptr);
    ~SnapIslandView() override;

    // The symbol before the header's title.
    static QString headerSymbol() { return QStringLiteral("rectangle.3.group.fill"); }
    QString headerTitle() const;
    QString hint() const;
    // How far the title has faded from the one before: 1 once settled.
    double titleProgress() const;
    // The row's accessibility label, from 0.
    static QString rowLabel(qsizetype row, const SnapIslandConfiguration &configuration);
    const QList<SnapLayoutTile *> &tiles() const { return m_tiles; }
    QStringList rowLabels() const;
    // Asked at each paint whether the desktop blurs behind the floating plate; unset, it does
    // not, and the plate is drawn nearly opaque.
    void setBackdropBlurs(BackdropBlurQuery blurs) { m_backdropBlurs = std::move(blurs); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void modelChanged();

    SnapOverlayModel &m_model;
    SelectHandler m_onSelect;
    SnapIslandMotion m_motion;
    std::unique_ptr<AnimationTicker> m_titleTicker;
    QString m_shownTitle;
    QString m_previousTitle;
    int m_observer = 0;
    QList<SnapLayoutTile *> m_tiles;
    SnapIslandConfiguration m_builtConfiguration;
    SnapIslandPresentation m_builtPresentation;
    bool m_built = false;
    BackdropBlurQuery m_backdropBlurs;
};

} // namespace Vorazar
