// A running proxy frozen for the window's next transition and carried on toward a new target.
#include "ProxyControllerFixture.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/WindowAnimationMotion.h"

namespace Vorazar::Testing {

namespace {

using Outcome = WindowProxyAnimationOutcome;
using Reason = WindowAnimationFailureReason;

class ProxyRetargetTest : public ProxyControllerTest {
public:
    const Rect firstTarget{20, 60, 700, 500};
    const Rect secondTarget{720, 60, 700, 500};

    // A first run of the front window at 0.45 s, advanced until its motion was submitted and a
    // little further.
    std::shared_ptr<std::optional<Outcome>> moving(double into = 0.1)
    {
        auto first = request(front, firstTarget);
        first.duration = 0.45;
        const auto slot = start(first);
        for (int step = 0; step < 2000 && named(QStringLiteral("proxy_animation_submitted")).isEmpty(); ++step)
            scheduler.advance(0.001);
        EXPECT_EQ(named(QStringLiteral("proxy_animation_submitted")).size(), 1);
        scheduler.advance(into);
        return slot;
    }

    // The next transition of the window, from the reservation's frame.
    WindowProxyAnimationRequest next(const WindowProxyRetargetReservation &reservation, Rect target,
                                     double duration = 0.25)
    {
        auto made = WindowProxyAnimationRequest::make(front.windowNumber(), displayID(), reservation.frame, target,
                                                      desktop.primaryHeight(), duration, std::nullopt, 64, {},
                                                      {QUuid::createUuid()}, scheduler.now());
        made.ownerProcessIdentifier = app.processIdentifier();
        return made;
    }

    std::shared_ptr<std::optional<Outcome>> retarget(const WindowProxyAnimationRequest &request,
                                                     const WindowProxyRetargetReservation &reservation,
                                                     std::stop_token stop = {})
    {
        auto slot = std::make_shared<std::optional<Outcome>>();
        into(controller->retarget(request, reservation, committing(request.windowID), std::move(stop)), slot.get());
        return slot;
    }

    Rect proxyModelFrame() const
    {
        const Layer *proxy = controller->activeSession()->proxyLayer();
        return proxy ? proxy->model().frame() : Rect::null();
    }
};

TEST_F(ProxyRetargetTest, SecondPlacementContinuesTheMovingImageWithoutANewCapture)
{
    recordsHandoffEvents = true;
    const auto first = moving();
    const int images = calls(SimCaptureCall::Kind::image);
    const qsizetype renders = named(QStringLiteral("proxy_render_capture")).size();
    const auto session = controller->activeSession();
    ASSERT_TRUE(session);

    const auto reservation = controller->reserveForRetarget();
    ASSERT_TRUE(reservation);
    EXPECT_EQ(reservation->generation, controller->generation());
    EXPECT_EQ(reservation->underlyingFrame, front.frame());
    // Frozen where it stood: between the start and the first target.
    EXPECT_GT(reservation->frame.minX(), firstTarget.minX());
    EXPECT_LT(reservation->frame.minX(), 100);
    scheduler.runUntilIdle();
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ(first->value().kind, Outcome::Kind::cancelled); // the first run lost its generation
    EXPECT_EQ(controller->activeSession(), session);          // and left the stage to the reservation

    ASSERT_TRUE(controller->consumeRetargetReservation(*reservation));
    EXPECT_FALSE(controller->consumeRetargetReservation(*reservation));
    const auto second = next(*reservation, secondTarget, 2);
    controller->launchRetarget(second, *reservation);
    // The motion is on the proxy in the same turn.
    EXPECT_TRUE(session->proxyLayer()->animation(WindowAnimationMotion::proxyMotionKey));
    const auto submitted = named(QStringLiteral("proxy_animation_submitted"));
    ASSERT_EQ(submitted.size(), 2);
    EXPECT_EQ(submitted.last().details.value(QStringLiteral("detail")), QStringLiteral("retarget"));
    EXPECT_EQ(submitted.last().details.value(QStringLiteral("duration_ms")), QStringLiteral("450.0"));

    const auto outcome = retarget(second, *reservation);
    scheduler.runUntilIdle();
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(outcome->value().kind, Outcome::Kind::completed) << toString(outcome->value()).toStdString();
    EXPECT_EQ(front.frame(), secondTarget);
    // The only new images are live renders of the window at its destination.
    EXPECT_EQ(calls(SimCaptureCall::Kind::image) - images,
              named(QStringLiteral("proxy_render_capture")).size() - renders);
    EXPECT_EQ(named(QStringLiteral("proxy_preparation_ready")).size(), 1);
    EXPECT_FALSE(controller->isActive());
    EXPECT_TRUE(session->isClosed);
}

} // namespace

} // namespace Vorazar::Testing
