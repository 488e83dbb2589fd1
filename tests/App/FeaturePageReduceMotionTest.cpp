/*
 * Builds the pages of two settings sections, with reduce motion off and on, and counts the visible
 * labels that carry the reduce-motion note.
 */
#include "AppControllerFixture.h"

#include "App/SettingsSectionContent.h"
#include "Features/Settings/FeatureWalkthroughContent.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Shared/Interface/InterfaceTypography.h"

#include <QApplication>
#include <QLabel>

#include <memory>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

class FeaturePageReduceMotionTest : public AppControllerFixture {};

// The walkthrough's examples take the platform's Reduce Motion reading through the page: one
// still frame and the note while it is on.
TEST_F(FeaturePageReduceMotionTest, TheWalkthroughNoteFollowsThePlatformsReading)
{
    const SettingsEnvironment settings{InterfaceTypography(QApplication::font()), {}};
    for (const bool reduced : {false, true}) {
        for (const SettingsSection section : {SettingsSection::aeroShake, SettingsSection::missionControl}) {
            SCOPED_TRACE(testing::Message() << "reduced " << reduced << ", section " << int(section));
            // Set before the page is built; each combination gets a page of its own, so no state
            // carries over from the previous one.
            reduceMotion = reduced;
            std::unique_ptr<QWidget> page(makeSettingsSectionContent(section, controller(), settings));
            page->resize(900, 1400);
            // isVisible() needs all ancestors shown, so the page must be shown before counting. A
            // note that exists but is hidden then does not count.
            page->show();
            int notesShown = 0;
            for (const QLabel *label : page->findChildren<QLabel *>())
                if (label->text() == FeatureWalkthroughText::reduceMotionNote() && label->isVisible())
                    ++notesShown;
            EXPECT_EQ(notesShown, reduced ? 1 : 0);
        }
    }
}

} // namespace
