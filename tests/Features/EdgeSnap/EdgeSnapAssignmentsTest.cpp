/*
 * Checks which window layout each screen edge or corner gives, and how a user's changes are stored
 * as JSON. Only differences from the standard layout are kept, so choosing a default again removes
 * its entry, and the standard set is written as an empty object. Decoding has two levels of
 * strictness: a string that is unknown or not allowed for its zone is skipped by itself, while a
 * value of another type or broken JSON rejects the whole input.
 */
#include "Features/EdgeSnap/EdgeSnapAssignments.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {
using enum WindowAction;
using A = EdgeSnapZoneAssignment;
} // namespace

TEST(EdgeSnapAssignments, DefaultLayoutIsNeverKeptAsAnOverride)
{
    EdgeSnapAssignments assignments;
    EXPECT_EQ(assignments.assignment(EdgeSnapZone::top), A::layout(maximize));
    assignments.setAssignment(EdgeSnapZone::top, A::split(EdgeSnapSplit::thirds));
    EXPECT_FALSE(assignments.isStandard());
    // The position runs from 0 to 1 along the edge, and 0.34 is just past the first third.
    EXPECT_EQ(assignments.action(EdgeSnapZone::top, 0.34), centerThird);
    assignments.setAssignment(EdgeSnapZone::top, A::layout(maximize));
    EXPECT_TRUE(assignments.isStandard());
    // Equality holds because the entry is gone, not merely equal to the default.
    EXPECT_EQ(assignments, EdgeSnapAssignments::standard());
    EXPECT_EQ(assignments.assignment(EdgeSnapZone::top), A::layout(maximize));

    assignments.setAssignment(EdgeSnapZone::bottomLeft, A::off());
    // A zone that is off gives no action, wherever the pointer is.
    EXPECT_EQ(assignments.action(EdgeSnapZone::bottomLeft, 0), std::nullopt);
}

TEST(EdgeSnapAssignments, JsonRoundTrip)
{
    EdgeSnapAssignments assignments;
    assignments.setAssignment(EdgeSnapZone::top, A::split(EdgeSnapSplit::thirds));
    assignments.setAssignment(EdgeSnapZone::bottomLeft, A::off());
    assignments.setAssignment(EdgeSnapZone::right, A::layout(rightTwoThirds));

    // The three forms of a stored value: a split has a prefix, off is a plain word, and a layout
    // is the bare name of its action.
    const QMap<QString, QString> raw{{QStringLiteral("top"), QStringLiteral("split:thirds")},
                                     {QStringLiteral("bottomLeft"), QStringLiteral("off")},
                                     {QStringLiteral("right"), QStringLiteral("rightTwoThirds")}};
    EXPECT_EQ(assignments.rawOverrides(), raw);

    const auto data = assignments.encodeJson();
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(EdgeSnapAssignments::decodeJson(*data), assignments);
    EXPECT_EQ(EdgeSnapAssignments::standard().encodeJson(), QByteArray("{}"));
    EXPECT_EQ(EdgeSnapAssignments::decodeJson("{}"), EdgeSnapAssignments::standard());
}

TEST(EdgeSnapAssignments, UnacceptableMembersAreIgnoredOneByOne)
{
    struct Case {
        const char *name;
        QByteArray data;
        QMap<QString, QString> expectedOverrides;
    };
    // What is allowed depends on the zone: a corner takes no split, and a side takes quadrants but
    // not thirds, although the top edge accepts them. Names are case-sensitive, so "OFF", "Left"
    // and "split:Halves" are dropped. In the fourth case only topRight survives out of eight
    // members.
    const Case cases[] = {
        {"split on a corner", R"({"topLeft":"split:halves"})", {}},
        {"thirds on a side, quadrants accepted",
         R"({"left":"split:thirds","right":"split:quadrants"})",
         {{QStringLiteral("right"), QStringLiteral("split:quadrants")}}},
        {"the default layout", R"({"left":"leftHalf"})", {}},
        {"non-layout actions and wrong case",
         R"({"left":"cycleLeftSplit","right":"tileGrid","top":"hideAll","bottom":"OFF",)"
         R"("Left":"off","topLeft":"split:Halves","topRight":"off","bottomRight":"nextDisplay"})",
         {{QStringLiteral("topRight"), QStringLiteral("off")}}},
        {"unknown zone",
         R"({"middle":"off","bottom":"split:quarters"})",
         {{QStringLiteral("bottom"), QStringLiteral("split:quarters")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = EdgeSnapAssignments::decodeJson(c.data);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->rawOverrides(), c.expectedOverrides);
    }
    // Writing back the ignored default layout gives the empty object.
    EXPECT_EQ(EdgeSnapAssignments::decodeJson(R"({"left":"leftHalf"})")->encodeJson(), QByteArray("{}"));
    const auto quadrants = EdgeSnapAssignments::decodeJson(R"({"left":"split:quadrants"})");
    // On a side the position runs from top to bottom: 0.2 falls in the upper half and 0.8 in the
    // lower.
    EXPECT_EQ(quadrants->action(EdgeSnapZone::left, 0.2), topLeft);
    EXPECT_EQ(quadrants->action(EdgeSnapZone::left, 0.8), bottomLeft);
}

TEST(EdgeSnapAssignments, MalformedDataFailsToDecode)
{
    struct Case {
        const char *name;
        QByteArray data;
        JsonCodingError error;
    };
    // One value of the wrong type is enough to fail, even beside a valid "left":"off". 1e400 is
    // too large for a double and so counts as invalid JSON, not as a wrong type. The binary case
    // gives its length because its first byte is zero and would otherwise end the string.
    const Case cases[] = {
        {"number member", R"({"left":"off","top":3})", JsonCodingError::wrongType},
        {"null member", R"({"left":null})", JsonCodingError::wrongType},
        {"object member", R"({"left":{"split":"halves"}})", JsonCodingError::wrongType},
        {"bool member", R"({"left":true})", JsonCodingError::wrongType},
        {"array", R"(["left","off"])", JsonCodingError::notAnObject},
        {"truncated", R"({"left":"of)", JsonCodingError::invalidJson},
        {"huge number", R"({"left":1e400})", JsonCodingError::invalidJson},
        {"empty", "", JsonCodingError::invalidJson},
        {"plain text", "standard", JsonCodingError::invalidJson},
        {"binary", QByteArray("\x00\x01\x02", 3), JsonCodingError::invalidJson},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = EdgeSnapAssignments::decodeJson(c.data);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), c.error);
    }
}

// An object is complete only with its closing brace, the last byte. Each shorter piece, from empty
// to one byte short, must therefore fail instead of yielding part of the settings.
TEST(EdgeSnapAssignments, NoTruncationOfStoredDataDecodes)
{
    EdgeSnapAssignments assignments;
    assignments.setAssignment(EdgeSnapZone::top, A::split(EdgeSnapSplit::thirds));
    assignments.setAssignment(EdgeSnapZone::left, A::off());
    const QByteArray full = *assignments.encodeJson();
    for (qsizetype length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(EdgeSnapAssignments::decodeJson(full.left(length)).has_value());
    }
}
