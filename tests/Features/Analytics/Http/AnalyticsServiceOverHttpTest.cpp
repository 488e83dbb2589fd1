/*
 * Runs the whole analytics service over the HTTP client and a local HTTPS server, and checks that
 * switching sharing off with events still queued sends no batch and deletes the queue folder. The
 * service hands events to the client, which queues them on disk; the test waits for them there,
 * disables the service, then tries to capture and flush again.
 */
#include "App/AnalyticsService.h"
#include "Features/Analytics/Http/HttpProductAnalyticsSdk.h"
#include "Features/Analytics/Http/TestHttpsServer.h"
#include "Features/Analytics/PostHogAnalyticsClient.h"
#include "Features/Analytics/PostHogFeatureFlagClient.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/AppIdentity.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace Vorazar;
using namespace std::chrono_literals;

namespace {

// Runs this thread's event loop between checks, so work delivered here goes on during the wait.
bool spinUntil(const std::function<bool()> &done, int milliseconds)
{
    return waitUntil(done, std::chrono::milliseconds(milliseconds), [](std::chrono::milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    });
}

} // namespace

TEST(AnalyticsServiceOverHttpTest, TurningSharingOffWithABatchQueuedSendsNothingMoreAndRemovesTheFolder)
{
    TestHttpsServer server;
    server.setHandler([](const TestHttpsServer::Request &request) {
        return TestHttpsServer::Answer{200, request.target.startsWith("/flags/") ? "{\"flags\":{}}" : "{}", {}, false};
    });
    QTemporaryDir data;
    // The server's own certificate is passed as an extra authority, since the system does not know
    // it.
    HttpProductAnalyticsSdk sdk(HttpProductAnalyticsSdk::Options{data.path(),
                                                                 AppIdentity::bundleIdentifierString(),
                                                                 QStringLiteral("1.2"),
                                                                 2s,
                                                                 50ms,
                                                                 400ms,
                                                                 30s,
                                                                 {TestHttpsServer::trustedCertificate()},
                                                                 {}});
    VirtualScheduler scheduler;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences(defaults, notifications);
    AnalyticsService::Collaborators collaborators;
    collaborators.client =
        std::make_unique<PostHogAnalyticsClient>(sdk, [&data] { return std::optional(data.path()); });
    collaborators.featureFlagClient = std::make_unique<PostHogFeatureFlagClient>(sdk);
    // Declared after everything it is given, so it is destroyed before them.
    AnalyticsService service(AnalyticsConfiguration::make(
                                 AppIdentity::bundleIdentifierString(), QStringLiteral("phc_token"), server.origin(),
                                 QStringLiteral("1.2"), QStringLiteral("42"), QStringLiteral("release")),
                             sdk, scheduler, &preferences, std::move(collaborators));

    service.start(true);
    service.capture(AnalyticsEvent::settingsOpened);
    // One event is captured above and start adds the other. Without the wait the queue could still
    // be empty when sharing goes off, and the test would prove nothing.
    ASSERT_TRUE(spinUntil([&] { return sdk.queuedEventCount() == 2; }, 8000));
    const QString folder = sdk.queueFolder();
    ASSERT_TRUE(QFileInfo::exists(folder));

    service.setEnabled(false);
    service.capture(AnalyticsEvent::settingsOpened);
    service.flush();
    // The condition never holds, so this waits out its limit and gives a stray batch time to
    // arrive.
    spinUntil([] { return false; }, 300);
    // Only batches are looked at, because flag requests may have been made while sharing was on.
    EXPECT_TRUE(server.requestsTo("/batch/").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));
    service.stop();
}
