#include "Features/Diagnostics/IssueDemoStatus.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

TEST(IssueDemoMenuPresentationTest, EachStatus)
{
    struct Case {
        IssueDemoStatus status;
        int markers;
        const char *title;
        const char *subtitle;
        IssueDemoAccent accent;
        bool pulses, progress, controls, busy;
    };
    const Case cases[] = {
        {IssueDemoStatus::preparing, 0, "Starting recording\u2026", "Preparing screen capture", IssueDemoAccent::neutral,
         false, true, false, true},
        {IssueDemoStatus::recording, 0, "Recording issue demo", "0 markers", IssueDemoAccent::recording, true, false,
         true, false},
        {IssueDemoStatus::recording, 1, "Recording issue demo", "1 marker", IssueDemoAccent::recording, true, false,
         true, false},
        {IssueDemoStatus::recording, 12, "Recording issue demo", "12 markers", IssueDemoAccent::recording, true, false,
         true, false},
        {IssueDemoStatus::finalizing, 3, "Finalizing issue demo\u2026", "Packaging local bundle",
         IssueDemoAccent::finalizing, false, true, false, true},
        {IssueDemoStatus::idle, 0, "", "", IssueDemoAccent::neutral, false, false, false, false},
        {IssueDemoStatus::ready, 0, "", "", IssueDemoAccent::neutral, false, false, false, false},
        {IssueDemoStatus::failed, 0, "", "", IssueDemoAccent::neutral, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toString(c.status).toStdString() + " " + std::to_string(c.markers));
        const IssueDemoMenuPresentation presentation(c.status, c.markers);
        EXPECT_EQ(presentation.title, QString::fromUtf8(c.title));
        EXPECT_EQ(presentation.subtitle, QString::fromUtf8(c.subtitle));
        EXPECT_EQ(presentation.accent, c.accent);
        EXPECT_EQ(presentation.pulses, c.pulses);
        EXPECT_EQ(presentation.showsProgress, c.progress);
        EXPECT_EQ(presentation.showsRecordingControls, c.controls);
        EXPECT_EQ(isBusy(c.status), c.busy);
        EXPECT_FALSE(presentation.systemImage.isEmpty());
    }
    EXPECT_EQ(IssueDemoMenuPresentation(IssueDemoStatus::recording, 1).systemImage, QStringLiteral("record.circle.fill"));
}

} // namespace
