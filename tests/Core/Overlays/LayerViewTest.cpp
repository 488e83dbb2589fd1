#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/LayerView.h"
#include "Shared/VirtualScheduler.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

using namespace Vorazar;

namespace {

// The regions the view's paint events ask for.
class PaintRecorder : public QObject {
public:
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

// Painter space (y down) of a 200 × 100 stage frame, with the pixel of reach a layer's area has.
QRect around(Rect stage)
{
    return QRect(int(stage.minX()), int(100 - stage.maxY()), int(stage.width()), int(stage.height()))
        .adjusted(-1, -1, 1, 1);
}

// A frame repaints each moved layer's old and new place and nothing between them: layers
// spread over the stage must not repaint the rectangle around them all.
TEST(LayerViewTest, AFrameRepaintsTheOldAndNewPlaceOfEachMovedLayer)
{
    struct Move {
        Rect from, to;
    };
    struct Case {
        const char *what;
        std::vector<Move> moves; // from == to: a layer that stays
    };
    const Case cases[] = {
        {"one layer a little to the right", {{{10, 10, 20, 20}, {14, 10, 20, 20}}}},
        {"two layers in opposite corners", {{{0, 0, 20, 20}, {0, 6, 20, 20}}, {{170, 70, 20, 20}, {160, 70, 20, 20}}}},
        {"one moves, one stays", {{{20, 40, 30, 30}, {60, 40, 30, 30}}, {{150, 10, 30, 30}, {150, 10, 30, 30}}}},
        {"one grows in place", {{{80, 30, 20, 20}, {75, 25, 30, 30}}}},
        {"nothing moves", {{{80, 30, 20, 20}, {80, 30, 20, 20}}}},
    };
    for (const Case &c : cases) {
        VirtualScheduler scheduler;
        LayerHost host(scheduler, 60);
        QWidget window;
        window.resize(200, 100);
        auto *view = new LayerView(host, &window);
        view->setGeometry(0, 0, 200, 100);
        host.setEmbeddedSize({200, 100});
        std::vector<Layer *> layers;
        for (const Move &move : c.moves) {
            auto layer = std::make_unique<Layer>();
            layer->update([&](LayerProperties &p) {
                p.setFrame(move.from);
                p.backgroundColor = Qt::red;
            });
            layers.push_back(host.rootLayer().addSublayer(std::move(layer)));
        }
        window.show();
        // Offscreen, the window is exposed once the event loop has handled its show.
        ASSERT_TRUE(waitUntil([&] { return window.windowHandle()->isExposed(); }));
        host.flush();
        PaintRecorder recorder;
        view->installEventFilter(&recorder);

        QRegion expected;
        for (std::size_t i = 0; i < c.moves.size(); ++i) {
            const Move &move = c.moves[i];
            layers[i]->update([&](LayerProperties &p) { p.setFrame(move.to); });
            if (move.from != move.to)
                expected += QRegion(around(move.from)) + around(move.to);
        }
        host.flush();
        expected &= view->rect();
        if (expected.isEmpty()) {
            EXPECT_TRUE(recorder.regions.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(recorder.regions.size(), 1u) << c.what;
        EXPECT_EQ(recorder.regions.front(), expected) << c.what;
    }
}

} // namespace
