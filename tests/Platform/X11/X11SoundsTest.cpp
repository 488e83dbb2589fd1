#include "Platform/X11/X11Sounds.h"

#include <gtest/gtest.h>

#include <QList>

#include <cmath>
#include <limits>

namespace Vorazar {
namespace {

// Records what the sound theme was asked for; plays unless told there is no server.
class FakeSoundPlayer final : public EventSoundPlayer {
public:
    struct Asked {
        QString eventId;
        double decibels = 0;
    };

    bool play(const QString &eventId, double decibels) override
    {
        asked.append({eventId, decibels});
        return hasServer;
    }

    QList<Asked> asked;
    bool hasServer = true;
};

TEST(X11SoundsTest, TheApplicationsSoundsPlayAsTheThemesEventSounds)
{
    FakeSoundPlayer player;
    X11Sounds sounds(player);
    struct Case {
        const char *name;
        const char *eventId;
    };
    const Case cases[] = {{"Glass", "complete"}, {"Pop", "message"}, {"Hero", "dialog-information"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        player.asked.clear();
        EXPECT_TRUE(sounds.play(QString::fromLatin1(c.name), 0.35));
        ASSERT_EQ(player.asked.size(), 1);
        EXPECT_EQ(player.asked[0].eventId, QString::fromLatin1(c.eventId));
        EXPECT_NEAR(player.asked[0].decibels, -9.12, 0.01);
    }

    // A name the theme has no counterpart of, or a silent volume, asks nothing.
    player.asked.clear();
    EXPECT_FALSE(sounds.play(QStringLiteral("Basso"), 0.35));
    EXPECT_FALSE(sounds.play(QStringLiteral("Glass"), 0));
    EXPECT_FALSE(sounds.play(QStringLiteral("Glass"), std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(player.asked.isEmpty());

    // Without a sound server nothing plays, and the caller hears so.
    player.hasServer = false;
    EXPECT_FALSE(sounds.play(QStringLiteral("Pop"), 1));
    ASSERT_EQ(player.asked.size(), 1);
    EXPECT_EQ(player.asked[0].decibels, 0) << "full volume";
}

} // namespace
} // namespace Vorazar
