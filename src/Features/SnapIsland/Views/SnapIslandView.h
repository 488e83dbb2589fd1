#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/SnapIsland/SnapIslandConfiguration.h"
#include "Features/SnapIsland/SnapIslandPresentation.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace Vorazar {

class SnapLayoutTile;
class SnapOverlayModel;

// The island's content: the connector band, a header naming the selected layout with a hint, and
// the layout tiles in rows, on the island's surface (black in the notch's silhouette when
// attached, a translucent rounded plate when floating). Without a click handler the tiles follow
// the model's selection alone; with one, each tile is a button. Sized to the island's preferred
// size, so the layout's hit test matches the drawn tiles.
class SnapIslandView : public QWidget {
public:
    using SelectHandler = std::function<void(WindowAction)>;

    explicit SnapIslandView(SnapOverlayModel &model, SelectHandler onSelect = {}, QWidget *parent = nullptr);
    ~SnapIslandView() override;

    QString headerTitle() const;
    QString hint() const;
    // The row's accessibility label, from 0.
    static QString rowLabel(qsizetype row, const SnapIslandConfiguration &configuration);
    const QList<SnapLayoutTile *> &tiles() const { return m_tiles; }
    QStringList rowLabels() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void modelChanged();

    SnapOverlayModel &m_model;
    SelectHandler m_onSelect;
    int m_observer = 0;
    QList<SnapLayoutTile *> m_tiles;
    SnapIslandConfiguration m_builtConfiguration;
    SnapIslandPresentation m_builtPresentation;
    bool m_built = false;
};

} // namespace Vorazar
