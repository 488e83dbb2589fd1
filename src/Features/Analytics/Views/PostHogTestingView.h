#pragma once

#include "Features/Analytics/AnalyticsFeatureFlagValue.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Shared/Subscription.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Vorazar {

class AnalyticsFeatureFlagService;
class AnalyticsServiceInterface;

// The status line of the flag panel for the flag service's state and flag count.
QString postHogFlagStatusText(const AnalyticsFeatureFlagState &state, int loadedFlagCount);
// The comma-separated variant names, each trimmed of spaces and tabs, empty ones dropped.
QSet<QString> postHogExperimentVariants(const QString &text);

// The development copy's check of the remote flags: their state and a refresh, a lookup of any
// flag or experiment key and the exposure buttons. It shows what the flag service answers.
class PostHogFlagTestingView : public QWidget {
public:
    explicit PostHogFlagTestingView(AnalyticsFeatureFlagService &flags, const SettingsEnvironment &environment,
                                    QWidget *parent = nullptr);

    QLabel &status() const { return *m_status; }
    QPushButton &refreshButton() const { return *m_refresh; }
    QLineEdit &key() const { return *m_key; }
    QLineEdit &variants() const { return *m_variants; }
    QLabel &inspection() const { return *m_inspection; }
    QLabel &noValue() const { return *m_noValue; }
    QPushButton &flagExposureButton() const { return *m_flagExposure; }
    QLabel &experiment() const { return *m_experiment; }
    QPushButton &experimentExposureButton() const { return *m_experimentExposure; }
    QLabel &exposureResult() const { return *m_exposureResult; }

    // Reads the service and the fields again.
    void update();

private:
    void updateLater();
    void exposeFlag();
    void exposeExperiment();

    AnalyticsFeatureFlagService &m_flags;
    QLabel *m_status;
    QPushButton *m_refresh;
    QLineEdit *m_key;
    QLabel *m_inspection;
    QLabel *m_noValue;
    QPushButton *m_flagExposure;
    QLineEdit *m_variants;
    QLabel *m_experiment;
    QPushButton *m_experimentExposure;
    QLabel *m_exposureResult;
    bool m_updatePending = false;
    std::vector<Subscription> m_subscriptions;
};

// "PostHog testing": sends a test log and a handled test error, flushes the queues, and holds
// the flag panel when the service has flags. Only the development copy shows it.
class PostHogTestingView : public SettingsGroup {
public:
    PostHogTestingView(AnalyticsServiceInterface &analytics, const SettingsEnvironment &environment,
                       QWidget *parent = nullptr);

    QPushButton &sendLogButton() const { return *m_sendLog; }
    QPushButton &sendErrorButton() const { return *m_sendError; }
    QPushButton &flushButton() const { return *m_flush; }
    QLabel &result() const { return *m_result; }
    // Null when the service has no flag service.
    PostHogFlagTestingView *flagTesting() const { return m_flagTesting; }

private:
    void update();
    void showResult(const QString &text);

    AnalyticsServiceInterface &m_analytics;
    PostHogFlagTestingView *m_flagTesting = nullptr;
    QPushButton *m_sendLog;
    QPushButton *m_sendError;
    QPushButton *m_flush;
    QLabel *m_result;
    std::vector<Subscription> m_subscriptions;
};

} // namespace Vorazar
