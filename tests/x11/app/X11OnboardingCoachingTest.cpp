/*
 * Takes the guide to its switcher lesson and plays Super+Tab through the X server, checking the
 * outcome both in the stage model and in pixels read back from the root window. One screen image
 * is taken before the keys, and later images are compared with it, so the cards are found by what
 * changed and not by known colours. Super stays down from the first Tab until Music is selected,
 * because its release is what ends the switch.
 */
#include "x11/app/X11AppWindowFixture.h"
#include "x11/app/X11PracticeStage.h"

#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Onboarding/Stage/OnboardingStageController.h"
#include "Features/Onboarding/Views/OnboardingCoachingOverlays.h"
#include "Features/Onboarding/Views/OnboardingStageView.h"
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"

#include <QImage>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace Vorazar;

namespace {

// The guide as the application opens it on the two-monitor desktop, taken to its coaching.
class X11OnboardingCoachingTest : public X11AppWindowFixture {
protected:
    void TearDown() override
    {
        // An assertion that fails between a press and its release leaves the test body with the
        // key still down at the server, so both keys are let go here while the connection is still
        // up.
        for (const xcb_keysym_t key : {practiceSuperSym, practiceTabSym})
            coachingKey(key, false);
        if (controller)
            controller->onboardingStage().dismiss();
        X11AppWindowFixture::TearDown();
    }

    OnboardingStageController *stage()
    {
        return dynamic_cast<OnboardingStageController *>(&controller->onboardingStage());
    }

    // XTEST takes keycodes, so the keysym is looked up first. With keycode 0 nothing is sent, and
    // a caller learns of it only when its next wait runs out.
    void coachingKey(xcb_keysym_t keysym, bool down)
    {
        if (const auto code = keycodeOf(keysym)) {
            xcb_test_fake_input(x().xcb(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                                XCB_WINDOW_NONE, 0, 0, 0);
            x().flush();
        }
    }

    // Asks both Qt and the server, since the two can disagree while a focus change is under way.
    // The count is checked first because window 0 exists only once a stage is up.
    bool primaryStageHasTheKeys()
    {
        QWidget *first = stage() && stage()->stageCount() > 0 ? stage()->stageWindow(0) : nullptr;
        return first && first->isActiveWindow() && activeWindow() == xcb_window_t(first->winId());
    }

    // The screen as the server shows it, in the root's pixels.
    QImage screenImage()
    {
        const int width = x().screen()->width_in_pixels;
        const int height = x().screen()->height_in_pixels;
        auto reply = x().reply(xcb_get_image(x().xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, x().root(), 0, 0,
                                             std::uint16_t(width), std::uint16_t(height), ~0u),
                               xcb_get_image_reply);
        // The rows are read as tightly packed four-byte pixels, so a 1920x1080 root needs at least
        // 8294400 bytes; a shorter reply gives a null image.
        if (!reply || xcb_get_image_data_length(reply->get()) < width * height * 4)
            return {};
        // This QImage only borrows the reply's memory; copy() gives the result its own before the
        // reply is freed.
        return QImage(xcb_get_image_data(reply->get()), width, height, width * 4, QImage::Format_RGB32).copy();
    }

    // Used in an assertion's message, which is evaluated only on failure, so the screenshot is
    // written only then.
    std::string describeCards(QWidget &panel, const QRect &area)
    {
        screenImage().save(QStringLiteral("/tmp/coach/x11-switcher.png"));
        std::string text = " panel " + std::to_string(area.x()) + "," + std::to_string(area.y()) + " "
            + std::to_string(area.width()) + "x" + std::to_string(area.height());
        for (auto *card : panel.findChildren<SwitcherCard *>()) {
            const QPoint at = card->mapToGlobal(QPoint(0, 0));
            text += " card " + std::to_string(at.x()) + "," + std::to_string(at.y()) + " "
                + std::to_string(card->width()) + (card->isVisible() ? "" : " hidden");
        }
        return text;
    }

    // How many pixels of `area` differ clearly between the two images.
    static int changedPixels(const QImage &before, const QImage &after, const QRect &area)
    {
        // Looks at every second pixel both ways, about a quarter of the area. A pixel counts when
        // its channel differences add up to more than 30: 10+10+10 does not, 11+10+10 does. A null
        // image clips the area to nothing and gives 0.
        int changed = 0;
        const QRect clipped = area.intersected(before.rect()).intersected(after.rect());
        for (int py = clipped.top(); py <= clipped.bottom(); py += 2) {
            for (int px = clipped.left(); px <= clipped.right(); px += 2) {
                const QRgb a = before.pixel(px, py), b = after.pixel(px, py);
                if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 30)
                    ++changed;
            }
        }
        return changed;
    }
};

} // namespace

TEST_F(X11OnboardingCoachingTest, SuperTabShowsTheSampleCardsAndTabAgainBringsMusicForward)
{
    controller->presentOnboarding();
    ASSERT_NE(stage(), nullptr);
    ASSERT_TRUE(runUntil([&] { return stage()->stageCount() == 2 && primaryStageHasTheKeys(); }));
    OnboardingStageModel &model = *stage()->model();
    model.jump(OnboardingStep::switcher);
    ASSERT_EQ(model.step(), OnboardingStep::switcher);
    ASSERT_TRUE(runUntil([&] {
        return !model.introducing.value() && model.keyboard().isListening.value() && model.canCaptureAppSwitch.value()
            && primaryStageHasTheKeys();
    })) << "listening "
        << model.keyboard().isListening.value() << " app switch " << model.canCaptureAppSwitch.value();
    OnboardingStageView &view = *stage()->stageView(0);
    // Has to be taken before the first key, as it is the baseline for all later comparisons.
    const QImage before = screenImage();
    ASSERT_FALSE(before.isNull());

    coachingKey(practiceSuperSym, true);
    coachingKey(practiceTabSym, true);
    coachingKey(practiceTabSym, false);
    ASSERT_TRUE(runUntil([&] { return model.switcher.value().has_value(); }));
    auto &panel = view.switcherOverlay().panel();
    ASSERT_TRUE(runUntil([&] { return panel.cards().size() == 4 && panel.isVisible(); }));
    // The panel shows on the primary monitor's stage, as the server draws it; on a monitor
    // narrower than four cards the row scrolls, so each card is checked where it is in view.
    QRect panelArea;
    const QRect primary(stage()->stageWindow(0)->mapToGlobal(QPoint(0, 0)), stage()->stageWindow(0)->size());
    // Where each card is in view now (the row may still scroll to the selection).
    auto cardsInView = [&] {
        QList<QRect> shown;
        for (auto *card : panel.cards()) {
            const QRect visible = QRect(card->mapToGlobal(QPoint(0, 0)), card->size()).intersected(panelArea);
            // A card clipped to 20 pixels or less is left out, as too narrow a strip to judge.
            if (visible.width() > 20)
                shown.append(visible);
        }
        return shown;
    };
    int inView = 0;
    ASSERT_TRUE(runUntil([&] {
        // Measured anew on each poll and before cardsInView, which clips against this variable by
        // reference.
        panelArea = QRect(panel.mapToGlobal(QPoint(0, 0)), panel.size());
        const QImage now = screenImage();
        const QList<QRect> shown = cardsInView();
        inView = int(shown.size());
        // The limit is on the whole area but only a quarter is sampled: a 100x80 card gives 2000
        // samples and needs more than 500 changed, a quarter of them.
        return shown.size() >= 2 && changedPixels(before, now, panelArea) > panelArea.width() * panelArea.height() / 16
            && std::ranges::all_of(shown, [&](const QRect &card) {
                   return changedPixels(before, now, card) > card.width() * card.height() / 16;
               });
    })) << "the cards never showed on the screen; in view: "
        << inView << describeCards(panel, panelArea);
    EXPECT_TRUE(primary.contains(panelArea)) << "the panel is on the primary stage";
    EXPECT_EQ(panelArea.width(), int(primary.width() - 80)) << "four cards are wider than the monitor allows";

    // Tab again moves to Music; releasing Super brings it forward.
    coachingKey(practiceTabSym, true);
    coachingKey(practiceTabSym, false);
    // Super must not go up before the model has Music selected, or the switch could end on the
    // earlier selection.
    ASSERT_TRUE(runUntil(
        [&] { return model.switcher.value() && model.switcher.value()->selectedApp() == OnboardingSampleApp::music; }));
    coachingKey(practiceSuperSym, false);
    ASSERT_TRUE(runUntil([&] { return !model.switcher.value().has_value(); }));
    EXPECT_EQ(model.workspace.value().frontApp(), OnboardingSampleApp::music);
}
