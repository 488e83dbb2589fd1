/*
 * Checks the snap island settings: which actions and rows they yield, how numbers are limited, and
 * how they travel through JSON. The stored fields keep whatever they are given, and bad values are
 * dealt with on reading, by actions, selectedAction and the effective getters. That is why a round
 * trip must return odd names and out-of-range numbers unchanged, while the getters still give
 * usable results. Decoding is strict about structure and types, and reports a specific error for
 * each kind of failure.
 */
#include "Features/SnapIsland/SnapIslandConfiguration.h"
#include "Features/SnapIsland/SnapIslandLayout.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {
using enum WindowAction;

// Reduces the rows to their lengths, so the tests can compare the shape of the grid apart from its
// contents.
QList<qsizetype> rowSizes(const SnapIslandConfiguration &configuration)
{
    QList<qsizetype> sizes;
    for (const auto &row : configuration.actionRows())
        sizes << row.size();
    return sizes;
}
} // namespace

TEST(SnapIslandConfiguration, DefaultsAndIslandSet)
{
    const SnapIslandConfiguration configuration;
    EXPECT_EQ(configuration.layoutNames.size(), 19);
    EXPECT_EQ(configuration.layoutNames.first(), QStringLiteral("leftHalf"));
    EXPECT_EQ(configuration.layoutNames.last(), QStringLiteral("rightThreeQuarters"));
    EXPECT_EQ(configuration.actions(), SnapIslandLayout::actions());
    // All 19 default actions are placed: 7 + 6 + 6.
    EXPECT_EQ(rowSizes(configuration), (QList<qsizetype>{7, 6, 6}));
    EXPECT_EQ(configuration.tileScale, 1.0);
    EXPECT_TRUE(configuration.attachesToNotch);
    EXPECT_EQ(configuration.triggerWidth, 200);
    EXPECT_EQ(configuration.triggerDepth, 96);
    for (const WindowAction outside : {topHalf, bottomHalf, center})
        EXPECT_FALSE(SnapIslandLayout::actions().contains(outside));
}

TEST(SnapIslandConfiguration, ActionsAndRowsFromStoredNames)
{
    // Holds the same 19 actions in another order. The default order has its own 7, 6, 6 split,
    // whereas any other list fills rows of seven, so this one gives 7, 7, 5.
    QStringList swapped = SnapIslandConfiguration::defaultLayoutNames();
    swapped.swapItemsAt(0, 1);
    struct Case {
        const char *name;
        QStringList layoutNames;
        QList<WindowAction> expectedStart;
        QList<qsizetype> expectedRows;
    };
    // Names that are unknown or lie outside the island are dropped, and matching is
    // case-sensitive, so "LeftHalf" does not count. If nothing is left, the defaults step in. The
    // last case lists nine names, but topHalf is not an island action, so eight remain and split
    // into 7 and 1.
    const Case cases[] = {
        {"empty", {}, {leftHalf, rightHalf, maximize}, {7, 6, 6}},
        {"only unknown names", {"nonsense", "LeftHalf", ""}, {leftHalf, rightHalf}, {7, 6, 6}},
        {"only actions outside the island", {"topHalf", "tileGrid", "hideAll"}, {leftHalf}, {7, 6, 6}},
        {"repeats collapse", {"leftHalf", "leftHalf", "rightHalf"}, {leftHalf, rightHalf}, {2}},
        {"two defaults swapped", swapped, {rightHalf, leftHalf}, {7, 7, 5}},
        {"eight layouts",
         {"leftHalf", "rightHalf", "maximize", "topLeft", "topRight", "bottomLeft", "bottomRight", "leftThird",
          "topHalf"},
         {leftHalf},
         {7, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SnapIslandConfiguration configuration;
        configuration.layoutNames = c.layoutNames;
        const auto actions = configuration.actions();
        // Compares just the leading actions, as many as the case lists; the row sizes below
        // account for the total.
        EXPECT_EQ(actions.mid(0, c.expectedStart.size()), c.expectedStart);
        EXPECT_EQ(rowSizes(configuration), c.expectedRows);
    }
}

TEST(SnapIslandConfiguration, SelectedAction)
{
    SnapIslandConfiguration configuration;
    configuration.layoutNames = {"rightHalf", "maximize"};
    EXPECT_EQ(configuration.selectedAction(maximize), maximize);
    // An action that is not in the configured list, or no action at all, falls back to the first
    // one listed.
    EXPECT_EQ(configuration.selectedAction(leftHalf), rightHalf);
    EXPECT_EQ(configuration.selectedAction(std::nullopt), rightHalf);
}

TEST(SnapIslandConfiguration, ClampedValues)
{
    struct Case {
        double raw;
        double tileScale;
        double triggerWidth;
        double triggerDepth;
    };
    // The limits are 0.8 to 1.2 for the scale, 120 to 600 for the width and 40 to 180 for the
    // depth. A raw 500 therefore gives 1.2, 500 and 180. Values that are not finite return to the
    // defaults 1.0, 200 and 96, so positive infinity does not become the upper limit.
    const Case cases[] = {
        {2, 1.2, 120, 40},         {0.5, 0.8, 120, 40},   {notANumber, 1.0, 200, 96}, {infinite, 1.0, 200, 96},
        {-infinite, 1.0, 200, 96}, {1000, 1.2, 600, 180}, {10, 1.2, 120, 40},         {500, 1.2, 500, 180},
        {1.1, 1.1, 120, 40},       {150, 1.2, 150, 150},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raw);
        SnapIslandConfiguration configuration;
        // One raw number goes into all three fields, so each row of the table tests three ranges
        // at once.
        configuration.tileScale = configuration.triggerWidth = configuration.triggerDepth = c.raw;
        EXPECT_EQ(configuration.effectiveTileScale(), c.tileScale);
        EXPECT_EQ(configuration.effectiveTriggerWidth(), c.triggerWidth);
        EXPECT_EQ(configuration.effectiveTriggerDepth(), c.triggerDepth);
    }
    SnapIslandConfiguration scaled;
    scaled.tileScale = 2;
    // The cell is 50 by 42 at scale 1, and the limited scale is what multiplies it: 2 becomes 1.2,
    // giving 60 by 50.4, and 0.5 becomes 0.8, giving 40 by 33.6.
    EXPECT_DOUBLE_EQ(scaled.cellSize().width, 60);
    EXPECT_DOUBLE_EQ(scaled.cellSize().height, 50.4);
    scaled.tileScale = 0.5;
    EXPECT_DOUBLE_EQ(scaled.cellSize().width, 40);
    EXPECT_DOUBLE_EQ(scaled.cellSize().height, 33.6);
    scaled.tileScale = notANumber;
    EXPECT_EQ(scaled.cellSize(), (Size{50, 42}));
}

TEST(SnapIslandConfiguration, JsonRoundTripKeepsRawValues)
{
    SnapIslandConfiguration configuration;
    // Includes a repeat, an unknown name and an action outside the island. All of them must
    // survive, since filtering belongs to actions and not to storage.
    configuration.layoutNames = {"rightHalf", "nonsense", "rightHalf", "tileGrid"};
    configuration.tileScale = 7.5;
    configuration.attachesToNotch = false;
    configuration.triggerWidth = -3;
    configuration.triggerDepth = 1e308;
    const auto data = configuration.encodeJson();
    ASSERT_TRUE(data.has_value());
    // None of the values holds a space, so a space here could only come from formatting; the
    // output has to be compact.
    EXPECT_FALSE(data->contains(' '));
    EXPECT_EQ(SnapIslandConfiguration::decodeJson(*data), configuration);
    EXPECT_EQ(SnapIslandConfiguration::decodeJson(*SnapIslandConfiguration().encodeJson()), SnapIslandConfiguration());

    // Extra members are ignored; member order carries no meaning.
    EXPECT_EQ(
        SnapIslandConfiguration::decodeJson(R"({"triggerDepth":96,"extra":[1],"attachesToNotch":true,"tileScale":1,)"
                                            R"("triggerWidth":200,"layoutNames":[]})")
            ->triggerDepth,
        96);
}

TEST(SnapIslandConfiguration, NonFiniteNumbersCannotBeWritten)
{
    // Walks over the three numeric fields through member pointers, so each is tested alone with
    // the others at their valid defaults.
    for (double SnapIslandConfiguration::*field :
         {&SnapIslandConfiguration::tileScale, &SnapIslandConfiguration::triggerWidth,
          &SnapIslandConfiguration::triggerDepth}) {
        for (const double value : {notANumber, infinite, -infinite}) {
            SnapIslandConfiguration configuration;
            configuration.*field = value;
            // JSON has no notation for NaN or infinity, so encoding reports an error instead of
            // writing something that could not be read back.
            const auto data = configuration.encodeJson();
            ASSERT_FALSE(data.has_value());
            EXPECT_EQ(data.error(), JsonCodingError::nonFiniteNumber);
        }
    }
}

TEST(SnapIslandConfiguration, MalformedDataFailsToDecode)
{
    const QByteArray valid =
        R"({"layoutNames":["leftHalf"],"tileScale":1,"attachesToNotch":true,"triggerWidth":200,"triggerDepth":96})";
    // Proves the base text decodes, so each failure below is due to the one edit made to it.
    ASSERT_TRUE(SnapIslandConfiguration::decodeJson(valid).has_value());
    // Returns an edited copy and leaves valid untouched. The text in from must match exactly: if
    // it were not found, the data would stay valid and the case would fail.
    const auto with = [&](const char *from, const char *to) {
        QByteArray data = valid;
        return data.replace(from, to);
    };
    struct Case {
        const char *name;
        QByteArray data;
        JsonCodingError error;
    };
    // Syntax comes first, then the outer type, then the members. "[1,2]" parses but is not an
    // object, whereas 1e400 does not fit a double and counts as invalid JSON. The truncated case
    // loses its last five characters and so ends inside the triggerDepth key. A null is a wrong
    // type, not a missing member.
    const Case cases[] = {
        {"missing triggerDepth", with(R"(,"triggerDepth":96)", ""), JsonCodingError::missingMember},
        {"missing layoutNames", with(R"("layoutNames":["leftHalf"],)", ""), JsonCodingError::missingMember},
        {"tileScale as string", with(R"("tileScale":1)", R"("tileScale":"1")"), JsonCodingError::wrongType},
        {"tileScale null", with(R"("tileScale":1)", R"("tileScale":null)"), JsonCodingError::wrongType},
        {"attachesToNotch as number", with(R"("attachesToNotch":true)", R"("attachesToNotch":1)"),
         JsonCodingError::wrongType},
        {"triggerWidth as bool", with(R"("triggerWidth":200)", R"("triggerWidth":false)"), JsonCodingError::wrongType},
        {"layoutNames as string", with(R"(["leftHalf"])", R"("leftHalf")"), JsonCodingError::wrongType},
        {"layoutNames with a number", with(R"(["leftHalf"])", R"(["leftHalf",3])"), JsonCodingError::wrongType},
        {"layoutNames with null", with(R"(["leftHalf"])", R"([null])"), JsonCodingError::wrongType},
        {"huge number", with(R"("triggerWidth":200)", R"("triggerWidth":1e400)"), JsonCodingError::invalidJson},
        {"truncated", valid.left(valid.size() - 5), JsonCodingError::invalidJson},
        {"array", "[1,2]", JsonCodingError::notAnObject},
        {"empty", "", JsonCodingError::invalidJson},
        {"NaN literal", with(R"("tileScale":1)", R"("tileScale":NaN)"), JsonCodingError::invalidJson},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = SnapIslandConfiguration::decodeJson(c.data);
        // Must stop the test on success, because the next line reads an error that exists only
        // after a failure.
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), c.error);
    }
}

TEST(SnapIslandConfiguration, NoTruncationOfStoredDataDecodes)
{
    const QByteArray full = *SnapIslandConfiguration().encodeJson();
    // Runs from the empty text up to one byte short of the whole. Every such prefix lacks the
    // closing brace, so a partly written record can never pass for a complete one.
    for (qsizetype length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(SnapIslandConfiguration::decodeJson(full.left(length)).has_value());
    }
}
