/*
 * Checks how the features offered for practice map to settings sections, product features and
 * feature identifiers, and how their instruction texts read. The mapping to sections works both
 * ways, while the one from identifiers covers only some of the features.
 */
#include "Preferences/PracticeConfigurationFeature.h"

#include <gtest/gtest.h>

using namespace Vorazar;

TEST(PracticeConfigurationFeatureTest, SectionsAndFeatureIdentifiers)
{
    // The last column is the lookup by the section's raw name. Layouts and tiling have a section
    // but yield no feature there, so the two lookups cannot replace each other.
    const struct {
        PracticeConfigurationFeature feature;
        SettingsSection section;
        std::optional<PracticeConfigurationFeature> fromFeatureID;
    } cases[] = {
        {PracticeConfigurationFeature::edgeSnap, SettingsSection::edgeSnap, PracticeConfigurationFeature::edgeSnap},
        {PracticeConfigurationFeature::snapIsland, SettingsSection::snapIsland,
         PracticeConfigurationFeature::snapIsland},
        {PracticeConfigurationFeature::layouts, SettingsSection::layouts, std::nullopt},
        {PracticeConfigurationFeature::tiling, SettingsSection::tiling, std::nullopt},
        {PracticeConfigurationFeature::switcher, SettingsSection::commandTab, PracticeConfigurationFeature::switcher},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(settingsSection(c.feature), c.section);
        EXPECT_EQ(practiceConfigurationFeatureFromSettingsSection(c.section), c.feature);
        EXPECT_EQ(practiceConfigurationFeatureFromFeatureID(rawValue(c.section)), c.fromFeatureID);
    }
    EXPECT_EQ(productFeature(PracticeConfigurationFeature::switcher), ProductFeature::commandTab);
    // The switcher is found under its section's name, commandTab; its own name is not an
    // identifier.
    EXPECT_EQ(practiceConfigurationFeatureFromFeatureID(u"switcher"), std::nullopt);
    for (SettingsSection section : {SettingsSection::general, SettingsSection::shortcuts, SettingsSection::aeroShake})
        EXPECT_EQ(practiceConfigurationFeatureFromSettingsSection(section), std::nullopt);
}

TEST(PracticeConfigurationFeatureTest, TheEdgeSnapInstructionMentionsAltWhenSnappingFromAnywhere)
{
    EXPECT_EQ(instruction(PracticeConfigurationFeature::edgeSnap, false),
              "Drag a window by its title bar to an edge or corner.");
    EXPECT_EQ(instruction(PracticeConfigurationFeature::edgeSnap, true),
              "Drag a window by its title bar to an edge or corner, or hold Alt to snap from anywhere.");
    // The flag changes the edge snap text only; another feature ignores it.
    EXPECT_EQ(instruction(PracticeConfigurationFeature::snapIsland, true),
              instruction(PracticeConfigurationFeature::snapIsland, false));
}
