#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// The four fake applications of the practice desktop. Stored and compared by raw value, the case
// name; the declaration order is the order of every listing.
enum class OnboardingSampleApp {
    browser,
    notes,
    music,
    mail,
};

inline constexpr std::array<OnboardingSampleApp, 4> allOnboardingSampleApps{
    OnboardingSampleApp::browser, OnboardingSampleApp::notes, OnboardingSampleApp::music, OnboardingSampleApp::mail};

QString rawValue(OnboardingSampleApp app); // also the app's id
QString toString(OnboardingSampleApp app); // same as rawValue
std::optional<OnboardingSampleApp> onboardingSampleAppFromRawValue(QStringView rawValue);
QString title(OnboardingSampleApp app);
QString systemImage(OnboardingSampleApp app);

// Where the app's window starts, as fractions of a desktop: x, y, width, height.
struct OnboardingScatterFractions {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};
OnboardingScatterFractions scatterFractions(OnboardingSampleApp app);

size_t qHash(OnboardingSampleApp app, size_t seed = 0) noexcept;
void PrintTo(OnboardingSampleApp app, std::ostream *os);

} // namespace Vorazar
