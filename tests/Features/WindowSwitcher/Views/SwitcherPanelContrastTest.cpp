/*
 * Renders the switcher panel over chosen backdrops and measures whether its text and badges stand
 * out enough in a light and a dark palette. A test installs a palette, fills a model, builds a
 * shown view from it and hands that view to the probe, which returns images to measure. Text
 * pixels are found by comparing two renders of equal layout, one with names and one with blanks.
 * The last test swaps contrast for opacity and reads how solid the panel's fill is with and
 * without desktop blur.
 */
#include "Core/Previews/WindowCardParts.h"
#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/WindowSwitcher/Views/SwitcherIconColor.h"
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"
#include "Platform/Sim/SimKeyboardLayout.h"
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

namespace SwitcherPanelContrast {

struct Scheme {
    const char *name;
    QColor window;
    QColor text;
    QColor accent;
};

const Scheme schemes[] = {
    {"light", QColor(239, 239, 239), Qt::black, QColor(48, 140, 198)},
    {"dark", QColor(45, 45, 48), Qt::white, QColor(53, 132, 228)},
};

struct Backdrop {
    const char *name;
    QImage image;
};

// The images take the size given here, so callers pass the view's size once it has been resized.
QList<Backdrop> backdrops(QSize size)
{
    return {{"black", Probe::uniformBackdrop(size, Qt::black)},
            {"white", Probe::uniformBackdrop(size, Qt::white)},
            {"busy", Probe::busyBackdrop(size)}};
}

QImage solidImage(QColor colour, QSize size = QSize(64, 64))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Three cards: a plain one, a selected one and one tinted by a dark icon; `labelled` gives them
// their names, else blanks that leave the same layout without text.
QList<WindowDescriptor> windows(bool labelled)
{
    QList<WindowDescriptor> list;
    for (int i = 0; i < 3; ++i) {
        WindowDescriptor w;
        w.id = QStringLiteral("w%1").arg(i);
        w.processIdentifier = 100 + i;
        // Spaces rather than an empty string: an empty title is shown as "Untitled Window", which
        // would put ink into the render that is meant to have none.
        w.appName = labelled ? QStringLiteral("Terminal %1").arg(i) : QStringLiteral("   ");
        w.title = labelled ? QStringLiteral("Settings — Edge Snap %1").arg(i) : QStringLiteral("   ");
        w.element = Platform::AXElement{std::uint64_t(i + 1)};
        w.windowID = std::uint32_t(i + 1);
        // The other two windows have no icon and so get no tint, which leaves this card as the
        // tinted case.
        if (i == 2)
            w.icon = solidImage(QColor(110, 20, 30));
        list.append(w);
    }
    return list;
}

// The palette belongs to the whole application, so the fixture saves it on construction and puts
// it back on destruction; otherwise later tests in the same process would run with the last
// scheme. Views are locals of the test bodies and are gone before the members they use.
class SwitcherPanelContrastTest : public ::testing::Test {
protected:
    SwitcherPanelContrastTest() { m_previous = QApplication::palette(); }
    ~SwitcherPanelContrastTest() override { QApplication::setPalette(m_previous); }

    static void usePalette(const Scheme &scheme)
    {
        QPalette palette;
        palette.setColor(QPalette::Window, scheme.window);
        palette.setColor(QPalette::WindowText, scheme.text);
        palette.setColor(QPalette::Highlight, scheme.accent);
        QApplication::setPalette(palette);
    }

    // Returns a view that is already shown and laid out, so its card and footer rectangles can be
    // read at once. The model must outlive the view, which is why the tests declare it first.
    std::unique_ptr<WindowSwitcherView> makeView(WindowListOverlayModel &model)
    {
        // `backdropBlurs` stays unset, so these views stand for a desktop without blur, in line
        // with the `false` given to Materials::look below.
        SwitcherCardEnvironment environment{.keyboardLayout = layout};
        environment.iconColors = &colours;
        auto view =
            std::make_unique<WindowSwitcherView>(model, preferences, WindowSwitcherView::Callbacks{}, environment);
        // Three cards need 3 * 220 + 44 = 704 points of width, so at 720 they are all in view and
        // none of the measured labels is scrolled away.
        view->resize(720, 256);
        view->show();
        QApplication::processEvents();
        return view;
    }

    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    // Built from the two members above it, so it has to stay declared after them.
    PreferencesStore preferences{defaults, notifications};
    SimKeyboardLayout layout;
    SwitcherIconColorCache colours{[](const QImage &icon) { return SwitcherIconColor::dominantColor(icon); }};

private:
    QPalette m_previous;
};

// Labels and footer where nothing blurs the desktop behind the panel (no X11 desktop does): over
// black, over white and over black-and-white text, every text pixel's ink keeps 4.5:1 against
// what the panel shows around it, and the drawn text reaches it.
TEST_F(SwitcherPanelContrastTest, TextReadsOverAnyBackdrop)
{
    for (const Scheme &scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        usePalette(scheme);
        WindowListOverlayModel labelled;
        labelled.windows = windows(true);
        labelled.selectionIndex = 1;
        // Everything except the text has to match the labelled model: the same count, icon and
        // selection. A difference in layout or fill would otherwise be taken for text pixels.
        WindowListOverlayModel blank;
        blank.windows = windows(false);
        blank.selectionIndex = 1;
        blank.switcherShortcuts = CommandShortcuts{}; // no footer and no number badges
        const auto view = makeView(labelled);
        const auto empty = makeView(blank);
        ASSERT_EQ(view->cards().size(), 3);
        // The labelled model keeps its default shortcuts, and these give the footer its hints.
        // Without them the footer region would hold no text to measure.
        ASSERT_FALSE(view->footerHints().isEmpty());

        const MaterialLook material = Materials::look(Material::ultraThin, view->palette(), false);
        QList<QPair<QString, QRectF>> regions;
        for (int i = 0; i < 3; ++i) {
            const SwitcherCard *card = view->cards().at(i);
            const QRectF well = card->thumbnailRect();
            // The label row in card coordinates: it starts `labelSpacing` below the thumbnail.
            // QRectF's bottom() is top plus height, without the off-by-one of QRect. The row is
            // then moved into view coordinates, because the whole view is what gets rendered.
            const QRectF row(well.left(), well.bottom() + SwitcherCard::labelSpacing, SwitcherCard::contentWidth,
                             SwitcherCard::labelHeight);
            regions.append(
                {QStringLiteral("card %1 labels").arg(i), row.translated(card->mapTo(view.get(), QPoint()))});
        }
        // geometry() is relative to the footer's parent, so using it untranslated relies on the
        // footer being a direct child of the view.
        regions.append({QStringLiteral("footer"), QRectF(view->footer()->geometry())});

        for (const Backdrop &backdrop : backdrops(view->size())) {
            SCOPED_TRACE(backdrop.name);
            const QImage with = Probe::renderOver(*view, backdrop.image);
            const QImage without = Probe::renderOver(*empty, backdrop.image);
            for (const auto &[name, region] : regions) {
                SCOPED_TRACE(name.toStdString());
                const QRect pixels = Probe::devicePixels(region);
                // The secondary ink is the weaker of the two: every text pixel is held to it.
                const Probe::Measure measure = Probe::inkContrast(with, without, pixels, material.secondary);
                // Guards against an empty pass: a region that missed its labels would have no
                // pixel to fail the contrast check.
                EXPECT_GT(measure.textPixels, 0);
                EXPECT_GE(measure.least, Materials::minimumTextContrast);
                double drawn = 0;
                // Comparing with a string_view compares characters, not pointers. On the busy
                // backdrop `drawn` is not measured and is logged as 0.
                if (backdrop.name != std::string_view("busy")) {
                    drawn = Probe::strongestDrawnContrast(with, without, pixels);
                    EXPECT_GE(drawn, Materials::minimumTextContrast);
                }
                // One line for each combination: 2 schemes, 3 backdrops and 4 regions make 24
                // lines.
                std::cout << "[contrast] switcher " << scheme.name << ' ' << backdrop.name << ' ' << name.toStdString()
                          << ": least " << measure.least << ", drawn " << drawn << '\n';
            }
        }
    }
}

// The number badge and the state badge carry their labels on any thumbnail, white or black.
TEST_F(SwitcherPanelContrastTest, BadgesReadOnAnyThumbnail)
{
    for (const Scheme &scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        usePalette(scheme);
        for (const QColor &shade : {QColor(Qt::white), QColor(Qt::black)}) {
            SCOPED_TRACE(shade.name().toStdString());
            WindowListOverlayModel model;
            auto list = windows(true);
            // Being minimized gives card 0 a state badge, and its place in the row gives it a
            // number badge, so one card carries both.
            list[0].isMinimized = true;
            model.windows = list;
            // Selecting card 1 leaves card 0 unselected, so selection does not bring out a close
            // button on the card being measured.
            model.selectionIndex = 1;
            model.thumbnails = WindowListOverlayModel::Thumbnails{{list[0].id, solidImage(shade, QSize(388, 264))}};
            const auto view = makeView(model);
            const SwitcherCard *card = view->cards().at(0);
            ASSERT_FALSE(card->shortcutLabel().isEmpty());
            ASSERT_EQ(card->stateBadgeText(), WindowCardParts::minimizedText());
            // The backdrop is a middle gray, so the extremes come from the thumbnail under the
            // badges.
            const QImage image = Probe::renderOver(*view, Probe::uniformBackdrop(view->size(), Qt::gray));
            const QPoint origin = card->mapTo(view.get(), QPoint());
            // Inside the outline.
            const QRect number = Probe::devicePixels(card->numberBadgeRect().translated(origin).adjusted(2, 2, -2, -2));
            const QRect state = Probe::devicePixels(card->stateBadgeRect().translated(origin).adjusted(2, 2, -2, -2));
            const double numberContrast = Probe::labelOnBacking(image, number);
            const double stateContrast = Probe::labelOnBacking(image, state);
            EXPECT_GE(numberContrast, Materials::minimumTextContrast);
            EXPECT_GE(stateContrast, Materials::minimumTextContrast);
            std::cout << "[contrast] badges " << scheme.name << " on " << shade.name().toStdString() << ": number "
                      << numberContrast << ", state " << stateContrast << '\n';
        }
    }
}

// Where the desktop blurs behind the panel, the material keeps its thin translucent fill; the
// panel asks at each paint.
TEST_F(SwitcherPanelContrastTest, TheMaterialAsksWhetherTheDesktopBlurs)
{
    usePalette(schemes[0]);
    WindowListOverlayModel model;
    model.windows = windows(true);
    // Captured by reference and declared before the view, so the callback stays valid for as long
    // as the view can call it.
    bool blurs = false;
    SwitcherCardEnvironment environment{.keyboardLayout = layout};
    environment.backdropBlurs = [&blurs] { return blurs; };
    WindowSwitcherView view(model, preferences, WindowSwitcherView::Callbacks{}, environment);
    view.resize(720, 256);
    // Samples the row's padding left of the first card, where only the panel's fill covers the
    // backdrop. The point is in logical coordinates and is scaled by the render ratio to reach the
    // right pixel.
    const auto behindRow = [&] {
        return Probe::renderOver(view, Probe::uniformBackdrop(view.size(), Qt::black))
            .pixelColor(QPoint(20, 10) * int(Probe::renderRatio));
    };
    const QColor opaque = behindRow();
    blurs = true;
    // Nothing tells the view that `blurs` has changed; the new answer is picked up when it paints
    // again.
    view.update();
    const QColor translucent = behindRow();
    // Over black, the fill's opacity shows as its lightness.
    EXPECT_NEAR(translucent.redF(), schemes[0].window.redF() * Materials::blurredOpacity(Material::ultraThin), 0.02);
    // The fill over black gives window red times opacity: with 239 / 255 = 0.937, an opacity of
    // 0.5 would read 0.47. The unblurred opacity is checked as a lower bound, and the 0.01 allows
    // for rounding to 8-bit channels, whose step is about 0.004.
    EXPECT_GE(opaque.redF(), schemes[0].window.redF() * Materials::unblurredMinimumOpacity - 0.01);
}

} // namespace SwitcherPanelContrast
