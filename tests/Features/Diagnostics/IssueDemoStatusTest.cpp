/*
 * Checks what the menu shows for a status and a marker count, and that a status can be read back
 * from its text. The first test builds a presentation for each row of a table and compares it
 * field by field. The second sends each listed status through toString and back, then tries texts
 * that must not be accepted.
 */
#include "Features/Diagnostics/IssueDemoStatus.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

TEST(IssueDemoMenuPresentationTest, EachStatus)
{
    // The first two members go in and the others are expected back. The last one, busy, is
    // compared with the free function isBusy and not with a field of the presentation.
    struct Case {
        IssueDemoStatus status;
        int markers;
        const char *title;
        const char *subtitle;
        const char *image;
        IssueDemoAccent accent;
        bool pulses, progress, controls, busy;
    };
    // Recording appears three times because its subtitle depends on the count: only 1 takes the
    // singular, and 0 takes the plural like 2. The row for finalizing has 3 markers to show that
    // the count does not appear there.
    const Case cases[] = {
        {IssueDemoStatus::idle, 0, "Issue demo", "Ready to record", "record.circle", IssueDemoAccent::neutral, false,
         false, false, false},
        {IssueDemoStatus::preparing, 0, "Starting recording\u2026", "Preparing screen capture", "record.circle",
         IssueDemoAccent::neutral, false, true, false, true},
        {IssueDemoStatus::recording, 0, "Recording issue demo", "0 markers", "record.circle.fill",
         IssueDemoAccent::recording, true, false, true, false},
        {IssueDemoStatus::recording, 1, "Recording issue demo", "1 marker", "record.circle.fill",
         IssueDemoAccent::recording, true, false, true, false},
        {IssueDemoStatus::recording, 2, "Recording issue demo", "2 markers", "record.circle.fill",
         IssueDemoAccent::recording, true, false, true, false},
        {IssueDemoStatus::finalizing, 3, "Finalizing issue demo\u2026", "Packaging local bundle", "archivebox.fill",
         IssueDemoAccent::finalizing, false, true, false, true},
        {IssueDemoStatus::ready, 0, "Issue demo ready", "Bundle is ready to share", "checkmark.circle.fill",
         IssueDemoAccent::neutral, false, false, false, false},
        {IssueDemoStatus::failed, 0, "Issue demo failed", "Open Issue Demo for details",
         "exclamationmark.triangle.fill", IssueDemoAccent::neutral, false, false, false, false},
    };
    for (const Case &c : cases) {
        // Adds the status and count to each failure message, since otherwise a failed check would
        // not tell which row it came from.
        SCOPED_TRACE(toString(c.status).toStdString() + " " + std::to_string(c.markers));
        const IssueDemoMenuPresentation presentation(c.status, c.markers);
        EXPECT_EQ(presentation.title, QString::fromUtf8(c.title));
        EXPECT_EQ(presentation.subtitle, QString::fromUtf8(c.subtitle));
        EXPECT_EQ(presentation.systemImage, QString::fromLatin1(c.image));
        EXPECT_EQ(presentation.accent, c.accent);
        EXPECT_EQ(presentation.pulses, c.pulses);
        EXPECT_EQ(presentation.showsProgress, c.progress);
        EXPECT_EQ(presentation.showsRecordingControls, c.controls);
        EXPECT_EQ(isBusy(c.status), c.busy);
    }
}

TEST(IssueDemoStatusTest, ReadsExactlyTheRawValues)
{
    for (const IssueDemoStatus status : allIssueDemoStatuses)
        EXPECT_EQ(issueDemoStatusFromString(toString(status)), status);
    // Matching is exact: a capital letter, a trailing space or an empty text gives no value
    // instead of falling back to a status such as idle.
    for (const char *text : {"", "Idle", "recording ", "busy", "done"})
        EXPECT_EQ(issueDemoStatusFromString(QString::fromLatin1(text)), std::nullopt) << text;
}

} // namespace
