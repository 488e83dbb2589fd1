/*
 * Keeps the fixed properties of the practice apps in one constant table and answers lookups from
 * it. Functions that take an app index the table by its enum value, while the raw-value lookup
 * searches the same rows, so text and enum cannot drift apart.
 */
#include "Features/Onboarding/OnboardingSampleApp.h"

#include "Shared/EnumLookup.h"

#include <QHashFunctions>

#include <ostream>

namespace Vorazar {

namespace {

struct SampleAppRow {
    OnboardingSampleApp app;
    const char *rawValue;
    const char *title;
    const char *systemImage;
    OnboardingScatterFractions scatter;
};

// Rows must stand in the enum's declaration order, because sampleAppRow uses the enum value as the
// index: notes is 1 and reads the second row. The scatter numbers are x, y, width and height, so
// the browser spans 0.10 to 0.60 of the desktop's width.
constexpr SampleAppRow sampleAppRows[] = {
    {OnboardingSampleApp::browser, "browser", "Browser", "safari", {0.10, 0.08, 0.50, 0.62}},
    {OnboardingSampleApp::notes, "notes", "Notes", "note.text", {0.46, 0.18, 0.34, 0.56}},
    {OnboardingSampleApp::music, "music", "Music", "music.note", {0.22, 0.38, 0.38, 0.46}},
    {OnboardingSampleApp::mail, "mail", "Mail", "envelope", {0.58, 0.44, 0.34, 0.44}},
};

const SampleAppRow &sampleAppRow(OnboardingSampleApp app) { return sampleAppRows[static_cast<int>(app)]; }

} // namespace

QString rawValue(OnboardingSampleApp app) { return QString::fromLatin1(sampleAppRow(app).rawValue); }

QString toString(OnboardingSampleApp app) { return rawValue(app); }

std::optional<OnboardingSampleApp> onboardingSampleAppFromRawValue(QStringView raw)
{
    return caseWithRawValue(
        sampleAppRows, raw, [](const SampleAppRow &row) { return QLatin1String(row.rawValue); }, &SampleAppRow::app);
}

QString title(OnboardingSampleApp app) { return QString::fromLatin1(sampleAppRow(app).title); }

QString systemImage(OnboardingSampleApp app) { return QString::fromLatin1(sampleAppRow(app).systemImage); }

OnboardingScatterFractions scatterFractions(OnboardingSampleApp app) { return sampleAppRow(app).scatter; }

size_t qHash(OnboardingSampleApp app, size_t seed) noexcept { return ::qHash(rawValue(app), seed); }

void PrintTo(OnboardingSampleApp app, std::ostream *os) { *os << rawValue(app).toStdString(); }

} // namespace Vorazar
