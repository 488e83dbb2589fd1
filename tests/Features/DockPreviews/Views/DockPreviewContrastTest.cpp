/*
 * Measures whether the text of the preview panel stays readable when the desktop shows through it.
 * Two views with the same layout are rendered over each backdrop, one with text and one with blank
 * labels, and the difference between the images shows which pixels are text. This is repeated for
 * a light and a dark palette, three backdrops, and the header and both card titles. Each region
 * must reach the minimum contrast, and the figures are also printed for reading in the log.
 */
#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/DockPreviews/Views/DockPreviewCard.h"
#include "Features/DockPreviews/Views/DockPreviewView.h"
#include "Features/DockPreviews/Views/DockPreviewViewport.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/Interface/Material.h"
#include "Shared/Interface/TextContrastProbe.h"
#include "Shared/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <iostream>
#include <memory>

using namespace Vorazar;
namespace Probe = Vorazar::TextContrastProbe;

namespace DockPreviewContrast {

// Blank labels are spaces, while ids, elements and the number of windows stay the same. The two
// lists then differ only in their text, which the image comparison relies on.
QList<WindowDescriptor> windows(bool labelled)
{
    QList<WindowDescriptor> list;
    for (int i = 1; i <= 2; ++i) {
        WindowDescriptor w;
        w.id = WindowDescriptor::identifier(7, std::uint32_t(i));
        w.processIdentifier = 7;
        w.appName = labelled ? QStringLiteral("Terminal") : QStringLiteral("   ");
        w.title = labelled ? QStringLiteral("Settings — Edge Snap %1").arg(i) : QStringLiteral("   ");
        w.element = Platform::AXElement{std::uint64_t(700 + i)};
        w.windowID = std::uint32_t(i);
        list.append(w);
    }
    return list;
}

// The palette belongs to the whole application, so the old one is saved and put back; otherwise
// later tests in the same process would run with the last scheme.
class DockPreviewContrastTest : public ::testing::Test {
protected:
    DockPreviewContrastTest() { m_previous = QApplication::palette(); }
    ~DockPreviewContrastTest() override { QApplication::setPalette(m_previous); }

    std::unique_ptr<DockPreviewView> makeView(WindowListOverlayModel &model)
    {
        auto view = std::make_unique<DockPreviewView>(model, &preferences, DockPreviewView::Callbacks{},
                                                      std::make_shared<DockPreviewViewport>());
        view->resize(480, 220);
        view->show();
        // Several rounds let events posted while handling show and layout be processed too, so
        // that the view has settled before it is rendered.
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        return view;
    }

    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};

private:
    QPalette m_previous;
};

// The panel's header and the cards' titles over black, white and black-and-white text, where
// nothing blurs the desktop behind the panel.
TEST_F(DockPreviewContrastTest, TextReadsOverAnyBackdrop)
{
    struct Scheme {
        const char *name;
        QColor window;
        QColor text;
    };
    const Scheme schemes[] = {{"light", QColor(239, 239, 239), Qt::black}, {"dark", QColor(45, 45, 48), Qt::white}};
    for (const Scheme &scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        QPalette palette;
        palette.setColor(QPalette::Window, scheme.window);
        palette.setColor(QPalette::WindowText, scheme.text);
        // The palette has to be set before the views are made and before the material is looked
        // up, since that lookup reads the view's palette.
        QApplication::setPalette(palette);
        // The models are declared before the views that use them, so the views are destroyed
        // first.
        WindowListOverlayModel labelled;
        labelled.windows = windows(true);
        WindowListOverlayModel blank;
        blank.windows = windows(false);
        const auto view = makeView(labelled);
        const auto empty = makeView(blank);
        // Guards the card lookups by index below.
        ASSERT_EQ(view->cards().size(), 2);

        const MaterialLook material = Materials::look(Material::ultraThin, view->palette(), false);
        QList<QPair<QString, QRectF>> regions{
            {QStringLiteral("header"), QRectF(0, 0, view->width(), DockPreviewView::headerHeight)}};
        for (int i = 0; i < 2; ++i) {
            // A title rectangle is in its card's own coordinates and must be shifted to the
            // view's, because the images show the whole view.
            const DockPreviewCard *card = view->cards().at(i);
            regions.append({QStringLiteral("card %1 title").arg(i),
                            card->titleRect().translated(card->mapTo(view.get(), QPoint()))});
        }
        const QList<QPair<const char *, QImage>> backdrops{{"black", Probe::uniformBackdrop(view->size(), Qt::black)},
                                                           {"white", Probe::uniformBackdrop(view->size(), Qt::white)},
                                                           {"busy", Probe::busyBackdrop(view->size())}};
        for (const auto &[backdropName, backdrop] : backdrops) {
            SCOPED_TRACE(backdropName);
            const QImage with = Probe::renderOver(*view, backdrop);
            const QImage without = Probe::renderOver(*empty, backdrop);
            for (const auto &[name, region] : regions) {
                SCOPED_TRACE(name.toStdString());
                const QRect pixels = Probe::devicePixels(region);
                const Probe::Measure measure = Probe::inkContrast(with, without, pixels, material.secondary);
                // Without this a region in which no text was found could pass without having
                // measured anything.
                EXPECT_GT(measure.textPixels, 0);
                EXPECT_GE(measure.least, Materials::minimumTextContrast);
                double drawn = 0;
                // The drawn contrast is taken only over the plain backdrops; for the busy one it
                // stays 0 in the printed line. Wrapping the name in a string_view compares the
                // characters instead of the pointers.
                if (std::string_view(backdropName) != "busy") {
                    drawn = Probe::strongestDrawnContrast(with, without, pixels);
                    EXPECT_GE(drawn, Materials::minimumTextContrast);
                }
                std::cout << "[contrast] panel previews " << scheme.name << ' ' << backdropName << ' '
                          << name.toStdString() << ": least " << measure.least << ", drawn " << drawn << '\n';
            }
        }
    }
}

} // namespace DockPreviewContrast
