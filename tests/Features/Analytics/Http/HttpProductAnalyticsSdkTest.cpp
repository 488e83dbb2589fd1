/*
 * Drives the HTTP analytics client against a local HTTPS server and checks what arrives there,
 * what stays in the queue file and what a later launch finds. A captured event is handled on a
 * worker, appended to a file in the data folder, and removed once its batch is accepted or
 * refused; tests therefore wait on the queue count or the server's requests before they assert.
 * Launches made by the fixture share one data folder, so a second one stands for a restart. Each
 * test ends with collectNotes, which lets TearDown search the client's notes for the project
 * token.
 */
#include "Features/Analytics/Http/HttpProductAnalyticsSdk.h"

#include "Features/Analytics/AnalyticsConfiguration.h"
#include "Features/Analytics/AnalyticsErrorTracking.h"
#include "Features/Analytics/AnalyticsFailure.h"
#include "Features/Analytics/AnalyticsLog.h"
#include "Features/Analytics/PostHogAnalyticsClient.h"
#include "Features/Analytics/Http/TestHttpsServer.h"
#include "Shared/AppIdentity.h"
#include "support/TestPatience.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>

#include <sys/stat.h>

using namespace Vorazar;
using namespace std::chrono_literals;

namespace {

// The token ends up in the folder path, the batch body and the log request's header, so it needs
// to be distinctive enough to be found if it slips into a note.
const QString token = QStringLiteral("phc_SecretProjectToken42");

// Runs the event loop of the test thread between checks; a plain sleep would hold up whatever is
// delivered to that thread. The result is false when time runs out, so callers assert on it.
bool waitFor(const std::function<bool()> &done, int milliseconds = 8000)
{
    return waitUntil(done, std::chrono::milliseconds(milliseconds), [](std::chrono::milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    });
}

// Lets events the client may still send arrive, for tests that expect none.
void settle()
{
    // The condition never holds, so the whole time limit passes.
    waitFor([] { return false; }, 300);
}

QString queueFileIn(const QString &folder) { return QDir(folder).filePath(QStringLiteral("events.jsonl")); }

// The queued events on disk as the next launch takes them: one per line, the newest thousand.
QJsonArray queuedOnDisk(const QString &folder)
{
    QFile file(queueFileIn(folder));
    // A missing file counts as an empty queue, so a caller's size check fails instead of the read.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonArray events;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The newline after the last event leaves an empty piece, which is skipped. A damaged line
        // would still count, as an empty object.
        if (!line.isEmpty())
            events.append(QJsonDocument::fromJson(line).object());
    }
    // Events are appended, so the file can hold more lines than the limit. With 1005 lines and a
    // limit of 1000, the first five go.
    while (events.size() > HttpProductAnalyticsSdk::maximumQueuedEvents)
        events.removeFirst();
    return events;
}

QJsonArray batchOf(const TestHttpsServer::Request &request)
{
    // A body that is not JSON, or has no batch, gives an empty array and no error. Callers that
    // take first() must know that a batch with events has arrived.
    return QJsonDocument::fromJson(request.body).object().value(QStringLiteral("batch")).toArray();
}

QStringList uuidsOf(const TestHttpsServer::Request &request)
{
    // The ids keep the order of the batch, so comparing two lists checks both which events were
    // sent and their order.
    QStringList ids;
    for (const QJsonValue &event : batchOf(request))
        ids.append(event.toObject().value(QStringLiteral("uuid")).toString());
    return ids;
}

// One launch: the product-analytics client and the seam over it, sharing a data folder.
struct Launch {
    // Shared with the client's note callback and with the fixture, so the lines outlive this
    // launch and a late note still has somewhere to go.
    std::shared_ptr<QStringList> notes = std::make_shared<QStringList>();
    std::shared_ptr<std::mutex> notesMutex = std::make_shared<std::mutex>();
    // Declared before the client, which holds a reference to it; members are destroyed in reverse,
    // so the client goes first.
    std::unique_ptr<HttpProductAnalyticsSdk> sdk;
    std::unique_ptr<PostHogAnalyticsClient> client;
    AnalyticsConfiguration configuration;
    // The log rate cap's clock, in nanoseconds; the test moves it.
    std::shared_ptr<std::atomic<std::int64_t>> logClock = std::make_shared<std::atomic<std::int64_t>>(1'000'000'000);
    // How often the worker read it: one read per log record that passed the filters.
    std::shared_ptr<std::atomic<int>> logClockReads = std::make_shared<std::atomic<int>>(0);
    // Guards loads, which the subscription's callback fills while the test reads it.
    std::mutex loadsMutex;
    QList<ProductAnalyticsFlagLoadEvent> loads;
    // The last member, so it is destroyed before the list and mutex that its callback uses.
    Subscription loadSubscription;

    // The timeout limits how long a request may stay silent, the deadline how long it may take in
    // all. The test server's certificate is trusted unless a caller passes another list.
    Launch(const QString &dataFolder, const QString &host, std::chrono::milliseconds timeout = 2s,
           QList<QSslCertificate> extraAuthorities = {TestHttpsServer::trustedCertificate()},
           std::chrono::milliseconds deadline = 30s)
        : configuration(*AnalyticsConfiguration::make(AppIdentity::bundleIdentifierString(), token, host,
                                                      QStringLiteral("1.2"), QStringLiteral("42"),
                                                      QStringLiteral("release")))
    {
        HttpProductAnalyticsSdk::Options options{dataFolder,
                                                 AppIdentity::bundleIdentifierString(),
                                                 QStringLiteral("1.2"),
                                                 timeout,
                                                 50ms,
                                                 400ms,
                                                 30s,
                                                 std::move(extraAuthorities),
                                                 [notes = notes, notesMutex = notesMutex](const QString &line) {
                                                     const std::lock_guard lock(*notesMutex);
                                                     notes->append(line);
                                                 }};
        options.requestDeadline = deadline;
        // Replaces the clock of the log rate cap, so a test can cross its 60-second window without
        // waiting.
        options.now = [clock = logClock, reads = logClockReads] {
            ++*reads;
            return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(clock->load()));
        };
        sdk = std::make_unique<HttpProductAnalyticsSdk>(options);
        // Takes a copy of the folder name, since the parameter is a reference that may not outlive
        // the constructor.
        client = std::make_unique<PostHogAnalyticsClient>(*sdk, [dataFolder] { return std::optional(dataFolder); });
        // The callback keeps a pointer to this object, which therefore must stay where it was
        // built; the mutex members already rule out copies and moves.
        loadSubscription = sdk->subscribeToFlagLoads([this](const ProductAnalyticsFlagLoadEvent &event) {
            const std::lock_guard lock(loadsMutex);
            loads.append(event);
        });
    }

    // The notes so far, read under the worker's lock.
    QString notesText()
    {
        const std::lock_guard lock(*notesMutex);
        return notes->join(QLatin1Char(' '));
    }

    int loadCount()
    {
        const std::lock_guard lock(loadsMutex);
        return static_cast<int>(loads.size());
    }
    bool lastLoadFailed()
    {
        const std::lock_guard lock(loadsMutex);
        // False also when nothing has loaded yet, so the answer means success only after loadCount
        // has gone up.
        return !loads.isEmpty() && loads.last().hasErrors;
    }
    // Reloads and waits for the completion; answers whether the load reported errors.
    bool reload()
    {
        // The count is compared after the completion, so no other reload may finish in between.
        // One that the server still holds back does not disturb it.
        const int before = loadCount();
        // Shared with the completion, so a callback that comes after the wait has given up still
        // writes to live memory.
        auto completed = std::make_shared<std::atomic<bool>>(false);
        sdk->reloadFeatureFlags([completed] { *completed = true; });
        EXPECT_TRUE(waitFor([&] { return completed->load(); }));
        // There is no further wait here: the load event has to be reported before the completion
        // runs.
        EXPECT_EQ(loadCount(), before + 1) << "exactly one load event per reload";
        return lastLoadFailed();
    }
};

class HttpProductAnalyticsSdkTest : public testing::Test {
protected:
    QTemporaryDir data;
    TestHttpsServer server;

    // Looks only at what collectNotes has copied. A test that stops early at a failed ASSERT
    // leaves the list empty and is not searched.
    void TearDown() override
    {
        for (const QString &line : allNotes)
            EXPECT_FALSE(line.contains(token)) << qPrintable(line);
    }

    // An empty host means the fixture's own server. Every launch made here uses the same data
    // folder, so queue, identity and flags carry over from one to the next.
    std::unique_ptr<Launch> launch(const QString &host = {}, std::chrono::milliseconds timeout = 2s)
    {
        auto made = std::make_unique<Launch>(data.path(), host.isEmpty() ? server.origin() : host, timeout);
        // Registers the notes for the token search. Tests that build a Launch themselves have to
        // do this on their own.
        launched.append(made->notes);
        return made;
    }

    QStringList notes() const
    {
        QStringList all;
        for (const auto &list : launched)
            all += *list;
        return all;
    }

    void collectNotes() { allNotes = notes(); }

    QList<std::shared_ptr<QStringList>> launched;
    QStringList allNotes;
};

// The same version, build and channel that Launch gives its configuration, under keys that the
// client lets through.
const QVariantMap baseProperties{{QStringLiteral("app_version"), QStringLiteral("1.2")},
                                 {QStringLiteral("app_build"), QStringLiteral("42")},
                                 {QStringLiteral("release_channel"), QStringLiteral("release")}};

} // namespace

TEST_F(HttpProductAnalyticsSdkTest, EventsArriveBatchedWithOnlyAllowListedPropertiesFromAPrivateQueue)
{
    auto app = launch();
    app->client->start(app->configuration, true);
    QVariantMap properties = baseProperties;
    // Two extra properties, one on the allow-list and one not: action must arrive and window_title
    // must not.
    properties.insert(QStringLiteral("window_title"), QStringLiteral("secret.txt"));
    properties.insert(QStringLiteral("action"), QStringLiteral("leftHalf"));
    app->client->capture(AnalyticsEvent::windowActionRequested, properties);
    // Capturing returns before the event is queued, so the folder and file can be examined only
    // after this wait.
    ASSERT_TRUE(waitFor([&] { return app->sdk->queuedEventCount() == 1; }));

    const QString folder = app->sdk->queueFolder();
    // The token itself is the name of the innermost folder, below the bundle identifier, so each
    // project has a queue of its own.
    EXPECT_EQ(folder, QDir(data.path()).filePath(AppIdentity::bundleIdentifierString() + QLatin1Char('/') + token));
    // Owner only: 0700 and 0600.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The mask keeps the owner, group and other bits and leaves out Qt's bits for the current
    // user, which repeat the rights of whoever runs the test. A file with mode 0600 reads as
    // 0x6600 for its owner and becomes 0x6000.
    EXPECT_EQ(QFileInfo(queueFileIn(folder)).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(server.requests().isEmpty()) << "one event waits for the flush";

    app->client->flush();
    ASSERT_TRUE(waitFor([&] { return server.requestsTo("/batch/").size() == 1; }));
    const TestHttpsServer::Request request = server.requestsTo("/batch/").first();
    EXPECT_EQ(request.method, "POST");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value(QStringLiteral("api_key")).toString(), token);
    const QJsonObject event = batchOf(request).first().toObject();
    EXPECT_EQ(event.value(QStringLiteral("event")).toString(), QStringLiteral("window_action_requested"));
    // A text that is not a UUID parses to the null one, so this checks the form of a value that
    // cannot be known beforehand.
    EXPECT_FALSE(QUuid::fromString(event.value(QStringLiteral("distinct_id")).toString()).isNull());
    EXPECT_FALSE(QUuid::fromString(event.value(QStringLiteral("uuid")).toString()).isNull());
    const QVariantMap sent = event.value(QStringLiteral("properties")).toObject().toVariantMap();
    QStringList keys = sent.keys();
    keys.sort();
    // The full list is compared, so one unexpected property fails the test. The eight names with a
    // dollar sign were not in the captured map and were added on the way; the other four were
    // passed in.
    EXPECT_EQ(keys,
              (QStringList{"$geoip_disable", "$is_identified", "$lib", "$lib_version", "$os", "$os_version",
                           "$process_person_profile", "$session_id", "action", "app_build", "app_version",
                           "release_channel"}));
    EXPECT_EQ(sent.value(QStringLiteral("$process_person_profile")), QVariant(false));
    EXPECT_EQ(sent.value(QStringLiteral("$geoip_disable")), QVariant(true));
    EXPECT_FALSE(QUuid::fromString(sent.value(QStringLiteral("$session_id")).toString()).isNull());
    // The first event has to leave the queue before more are captured, or the next batch could
    // hold it as well and not be exactly twenty.
    ASSERT_TRUE(waitFor([&] { return app->sdk->queuedEventCount() == 0; }));

    // Twenty events flush on their own.
    for (int i = 0; i < 20; ++i)
        app->client->capture(AnalyticsEvent::settingsOpened, baseProperties);
    ASSERT_TRUE(waitFor([&] { return server.requestsTo("/batch/").size() == 2; }));
    EXPECT_EQ(batchOf(server.requestsTo("/batch/").last()).size(), 20);
    collectNotes();
}

// A captured event is appended to the queue file; the whole queue is not written again for it.
// Events queued by an earlier version, as one array, are taken over.
TEST_F(HttpProductAnalyticsSdkTest, CapturedEventsAreAppendedToTheQueue)
{
    // Listening and closing again yields a port that was free a moment ago and that nobody answers
    // on, so connections fail and the queue is not emptied by sending.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QString closedOrigin = QStringLiteral("https://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    // Built by hand because the file has to be there before the client starts, when queueFolder
    // cannot yet be asked.
    const QString folder = QDir(data.path()).filePath(AppIdentity::bundleIdentifierString() + QLatin1Char('/') + token);
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile earlier(QDir(folder).filePath(QStringLiteral("events.json")));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write(R"([{"event":"app_launched","uuid":"8f0e2c4e-7c1d-4a63-9d0f-5b1c2a3d4e5f","properties":{}}])");
    }
    auto app = launch(closedOrigin);
    app->client->start(app->configuration, false);
    // Nothing has been captured so far, so the one event can only come from the older file.
    ASSERT_TRUE(waitFor([&] { return app->sdk->queuedEventCount() == 1; }));
    // The old file has to go once its events are taken over, or the next launch would take them
    // again.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("events.json"))));
    const QString file = queueFileIn(folder);
    // Replacing a file through a temporary copy and a rename gives the path a new inode, while
    // appending keeps the old one. Zero stands for a file that cannot be read.
    const auto inode = [&]() -> ino_t {
        struct stat status {};
        return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? status.st_ino : 0;
    };
    const ino_t before = inode();
    // Without this, two failed lookups would both give zero and pass as the same file.
    ASSERT_NE(before, ino_t(0));
    // Ten stays below the twenty events that start a flush on their own.
    for (int i = 0; i < 10; ++i)
        app->client->capture(AnalyticsEvent::settingsOpened, baseProperties);
    ASSERT_TRUE(waitFor([&] { return app->sdk->queuedEventCount() == 11; }));
    EXPECT_EQ(inode(), before) << "the same file grew; no new copy replaced it";
    const QJsonArray queued = queuedOnDisk(folder);
    ASSERT_EQ(queued.size(), 11);
    // The event taken over stays ahead of the new ones, so the queue remains in order of age.
    EXPECT_EQ(queued.first().toObject().value(QStringLiteral("uuid")).toString(),
              QStringLiteral("8f0e2c4e-7c1d-4a63-9d0f-5b1c2a3d4e5f"));
    app->client->stop();
    collectNotes();
}

TEST_F(HttpProductAnalyticsSdkTest, NothingIsKeptOrSentWithoutConsent)
{
    auto app = launch();
    app->client->capture(AnalyticsEvent::appLaunched, baseProperties); // before set-up
    // Set up directly and not through start, which would also opt in; this leaves the state
    // between the two open for the next capture.
    app->sdk->setup(PostHogAnalyticsClient::sdkConfiguration(app->configuration, false));
    app->sdk->capture(QStringLiteral("app_launched"), baseProperties); // before opt-in
    app->sdk->optIn();
    // Events are allowed from here on, but set-up was told that diagnostics are off, so the
    // exception and the log must still be dropped.
    app->client->captureException(
        AnalyticsFailure::developmentTest,
        AnalyticsErrorTracking::properties(AnalyticsFailure::developmentTest)); // diagnostics off
    app->client->captureLog(AnalyticsLog::testMessage, {});
    app->client->flush();
    settle();
    // Checked after settling, because a capture that wrongly got through would reach the queue
    // only later.
    EXPECT_EQ(app->sdk->queuedEventCount(), 0);

    app->sdk->optOut();
    app->client->capture(AnalyticsEvent::appLaunched, baseProperties);
    app->client->stop();
    // Captured after stop, when the client must ignore it just as it did before set-up.
    app->client->capture(AnalyticsEvent::appLaunched, baseProperties);
    app->client->flush();
    settle();
    // Covers every path on the server, so flag and log requests would fail it too.
    EXPECT_TRUE(server.requests().isEmpty());
    collectNotes();
}

TEST_F(HttpProductAnalyticsSdkTest, ExceptionsAndLogsArriveWithDiagnosticsOn)
{
    auto app = launch();
    // The second argument turns diagnostics on, the one difference from the test above that lets
    // exceptions and logs through.
    app->client->start(app->configuration, true);
    QVariantMap reported = AnalyticsErrorTracking::properties(AnalyticsFailure::developmentTest);
    reported.insert(baseProperties);
    app->client->captureException(AnalyticsFailure::developmentTest, reported);
    // An attribute outside the known set is stripped, but the record itself is still sent: two log
    // calls give two records below.
    app->client->captureLog(AnalyticsLog::testMessage, {{QStringLiteral("free_text"), QStringLiteral("x")}});
    app->client->captureLog(AnalyticsLog::testMessage, {});
    app->client->flush();
    // One flush sends to two places: exceptions travel with the events, logs have an endpoint of
    // their own.
    ASSERT_TRUE(waitFor(
        [&] { return server.requestsTo("/batch/").size() == 1 && server.requestsTo("/i/v1/logs").size() == 1; }));

    const QJsonObject exception = batchOf(server.requestsTo("/batch/").first()).first().toObject();
    EXPECT_EQ(exception.value(QStringLiteral("event")).toString(), QStringLiteral("$exception"));
    const QJsonObject properties = exception.value(QStringLiteral("properties")).toObject();
    EXPECT_EQ(properties.value(QStringLiteral("error_code")).toString(), QStringLiteral("development_test"));
    const QJsonObject entry = properties.value(QStringLiteral("$exception_list")).toArray().first().toObject();
    const QJsonArray frames =
        entry.value(QStringLiteral("stacktrace")).toObject().value(QStringLiteral("frames")).toArray();
    ASSERT_FALSE(frames.isEmpty()) << "backtrace() frames survive the rebuild";
    EXPECT_TRUE(frames.first().toObject().value(QStringLiteral("instruction_addr")).toString().startsWith("0x"));
    // Images come from the loaded objects' build ids, matched to the frames' images.
    const QJsonArray images = properties.value(QStringLiteral("$debug_images")).toArray();
    // At least one loaded object in the backtrace must carry a build id, so this also depends on
    // how the test program and its libraries were linked.
    ASSERT_FALSE(images.isEmpty());
    EXPECT_FALSE(QUuid::fromString(images.first().toObject().value(QStringLiteral("debug_id")).toString()).isNull());

    const TestHttpsServer::Request logs = server.requestsTo("/i/v1/logs").first();
    // Log requests carry the token in this header, whereas event batches carry it in the body as
    // api_key.
    EXPECT_EQ(logs.headers.value("authorization"), "Bearer " + token.toUtf8());
    // The records lie three levels down: resource, scope, then record. Only the first resource and
    // scope are read, so both log calls must have ended up there.
    const QJsonArray records = QJsonDocument::fromJson(logs.body)
                                   .object()["resourceLogs"]
                                   .toArray()[0]
                                   .toObject()["scopeLogs"]
                                   .toArray()[0]
                                   .toObject()["logRecords"]
                                   .toArray();
    ASSERT_EQ(records.size(), 2);
    const QJsonObject record = records.first().toObject();
    EXPECT_EQ(record["body"].toObject()["stringValue"].toString(), QStringLiteral("Vorazar telemetry test log"));
    EXPECT_EQ(record["severityText"].toString(), QStringLiteral("DEBUG"));
    // Searches the raw body, so the key would be found at any level and not just among a record's
    // attributes.
    EXPECT_FALSE(logs.body.contains("free_text"));
    collectNotes();
}

TEST_F(HttpProductAnalyticsSdkTest, FailedBatchesAreRetriedWithTheSameEventIdsAndRefusedOnesDropped)
{
    struct Case {
        const char *name;
        TestHttpsServer::Answer first;
        bool retried;
    };
    // Each entry is the first answer; later requests get the default one. Server errors,
    // throttling and silence may pass, so the batch is kept and sent again. A 400 would only be
    // repeated, and a redirect counts as a refusal too, so those batches are dropped.
    const Case cases[] = {
        {"500", {500, "{}", {}, false}, true},
        {"429", {429, "{}", {}, false}, true},
        {"late answer", {200, "{}", {}, true}, true},
        {"400", {400, "{}", {}, false}, false},
        {"302 elsewhere", {302, "", "Location: https://elsewhere.example/batch/\r\n", false}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own server and folder, so a late retry or a leftover event cannot
        // count towards the next one.
        TestHttpsServer local;
        int answered = 0;
        local.setHandler(
            [&](const TestHttpsServer::Request &) { return answered++ == 0 ? c.first : TestHttpsServer::Answer{}; });
        QTemporaryDir folder;
        // A short timeout, so that the late answer is given up on quickly.
        Launch app(folder.path(), local.origin(), patient(300ms));
        launched.append(app.notes);
        app.client->start(app.configuration, false);
        app.client->capture(AnalyticsEvent::appLaunched, baseProperties);
        app.client->flush();
        if (c.retried) {
            // Flush was called once, so the second request is the client's own retry.
            ASSERT_TRUE(waitFor([&] { return local.requests().size() == 2; }));
            // After a late answer the server may already have the first batch. Unchanged ids let
            // the receiver recognise the repeated events.
            EXPECT_EQ(uuidsOf(local.requests()[0]), uuidsOf(local.requests()[1]));
        } else {
            // The capture reaches the queue on the worker: wait for the batch to be sent and dropped.
            ASSERT_TRUE(waitFor([&] { return local.requests().size() >= 1 && app.sdk->queuedEventCount() == 0; }));
            // The queue is already empty here; this leaves time for a retry that should not
            // happen.
            settle();
            EXPECT_EQ(local.requests().size(), 1);
            EXPECT_TRUE(app.notes->join(' ').contains(QStringLiteral("dropped")));
        }
        EXPECT_TRUE(waitFor([&] { return app.sdk->queuedEventCount() == 0; }));
        app.client->stop();
    }
    collectNotes();
}

TEST_F(HttpProductAnalyticsSdkTest, AnUnreachableOrUntrustedHostKeepsTheQueueForTheNextLaunch)
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QString closedOrigin = QStringLiteral("https://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    TestHttpsServer untrusted(QStringLiteral("untrusted"));

    QString eventId;
    // Two launches in a row on the same folder, the first refused at connection and the second
    // failing on the certificate. Only the first captures, so the second has to find the event on
    // disk.
    for (const QString &origin : {closedOrigin, untrusted.origin()}) {
        auto app = launch(origin);
        app->client->start(app->configuration, false);
        if (eventId.isEmpty())
            app->client->capture(AnalyticsEvent::appLaunched, baseProperties);
        app->client->flush();
        // The notes of both launches are counted together, hence the higher number on the second
        // pass.
        ASSERT_TRUE(waitFor(
            [&] { return notes().join(' ').count(QStringLiteral("retrying")) >= (eventId.isEmpty() ? 1 : 2); }));
        // A failed attempt must leave the event in the queue, neither dropped nor doubled.
        EXPECT_EQ(app->sdk->queuedEventCount(), 1);
        if (eventId.isEmpty()) {
            // The id is read from the file because nothing has reached a server that could show
            // it.
            const QJsonArray queued = queuedOnDisk(app->sdk->queueFolder());
            eventId = queued.first().toObject().value(QStringLiteral("uuid")).toString();
        }
        app->client->stop();
    }
    EXPECT_TRUE(untrusted.requests().isEmpty()) << "an untrusted certificate receives nothing";

    // The third launch captures nothing, so what it sends is the event left by the first. The
    // exact one-element list below shows that it was neither lost nor repeated.
    auto next = launch();
    next->client->start(next->configuration, false);
    next->client->flush();
    ASSERT_TRUE(waitFor([&] { return server.requestsTo("/batch/").size() == 1; }));
    EXPECT_EQ(uuidsOf(server.requestsTo("/batch/").first()), QStringList{eventId});
    collectNotes();
}

TEST_F(HttpProductAnalyticsSdkTest, TheShippedConfigurationTrustsTheSystemAuthoritiesAndNoOther)
{
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    ASSERT_FALSE(system.isEmpty()) << "the system's certificate authorities are installed (ca-certificates)";
    // An empty list of extras is what a launch without test certificates passes, so this is the
    // plain trust store.
    const QList<QSslCertificate> trusted = HttpProductAnalyticsSdk::tlsConfiguration({}).caCertificates();
    for (const QSslCertificate &authority : system)
        ASSERT_TRUE(trusted.contains(authority)) << qPrintable(authority.subjectDisplayName());
    EXPECT_FALSE(trusted.contains(TestHttpsServer::trustedCertificate()));

    // Built directly, because launch() always adds the test authority. The handshake then fails
    // before any request is sent, and the event stays queued for a retry.
    Launch shipped(data.path(), server.origin(), 2s, {});
    launched.append(shipped.notes);
    shipped.client->start(shipped.configuration, false);
    shipped.client->capture(AnalyticsEvent::appLaunched, baseProperties);
    shipped.client->flush();
    ASSERT_TRUE(waitFor([&] { return shipped.notesText().contains(QStringLiteral("retrying")); }));
    EXPECT_TRUE(server.requests().isEmpty()) << "the test authority is not trusted without the extra";
    shipped.client->stop();
    collectNotes();
}

TEST_F(HttpProductAnalyticsSdkTest, FlagLoadsKeepTheirLastGoodResultsAcrossFailuresAndLaunches)
{
    const QByteArray good = R"({"flags":{"vorazar-feature-snap":{"key":"vorazar-feature-snap","enabled":false},
        "experiment":{"key":"experiment","enabled":true,"variant":"test","metadata":{"payload":"{\"size\":3}"}}},
        "errorsWhileComputingFlags":false})";
    // The handler reads this variable at each request, so assigning to it changes what the next
    // reload gets.
    TestHttpsServer::Answer answer{200, good, {}, false};
    server.setHandler([&](const TestHttpsServer::Request &) { return answer; });
    auto app = launch({}, patient(300ms));
    app->client->start(app->configuration, false);
    EXPECT_EQ(app->sdk->allFlagResults(), std::nullopt) << "no flags kept before the first load";
    app->sdk->setPersonPropertiesForFlags({{QStringLiteral("app_version"), QStringLiteral("1.2")}}, false);
    EXPECT_FALSE(app->reload());

    ASSERT_FALSE(server.requestsTo("/flags/").isEmpty());
    const QJsonObject asked = QJsonDocument::fromJson(server.requestsTo("/flags/").first().body).object();
    EXPECT_EQ(server.requestsTo("/flags/").first().target, "/flags/?v=2");
    // The person properties set before the reload travel in the request body, where the server can
    // use them to decide on flags.
    EXPECT_EQ(
        asked.value(QStringLiteral("person_properties")).toObject().value(QStringLiteral("app_version")).toString(),
        QStringLiteral("1.2"));
    // The results are ordered by key, so experiment comes first although the answer lists it
    // second. Its payload arrives as JSON text and is decoded to a map; a flag without variant or
    // payload has both absent, not empty.
    const QList<ProductAnalyticsFlagResult> loaded{
        {QStringLiteral("experiment"), true, QStringLiteral("test"),
         QVariant(QVariantMap{{QStringLiteral("size"), 3}})},
        {QStringLiteral("vorazar-feature-snap"), false, std::nullopt, std::nullopt}};
    EXPECT_EQ(app->sdk->allFlagResults(), loaded);

    struct Failure {
        const char *name;
        TestHttpsServer::Answer answer;
    };
    // The late answer repeats the good flags, so only the reported error gives it away. The last
    // body is valid JSON with no flags and more than 1,048,576 bytes; if it were accepted, the
    // kept flags would be wiped.
    const Failure failures[] = {
        {"malformed JSON", {200, "{\"flags\": ", {}, false}},
        {"500", {500, "{}", {}, false}},
        {"late answer", {200, good, {}, true}},
        {"302 elsewhere", {302, "", "Location: https://elsewhere.example/flags/\r\n", false}},
        {"over 1 MiB", {200, "{\"flags\":{},\"padding\":\"" + QByteArray(1024 * 1024, 'x') + "\"}", {}, false}},
    };
    for (const Failure &failure : failures) {
        SCOPED_TRACE(failure.name);
        answer = failure.answer;
        EXPECT_TRUE(app->reload());
        EXPECT_EQ(app->sdk->allFlagResults(), loaded) << "a failed reload keeps its flags";
    }
    app->client->stop();

    // No reload is asked for and the server still gives the oversized answer, so these flags can
    // only come from what the first launch stored.
    auto next = launch();
    next->client->start(next->configuration, false);
    EXPECT_EQ(next->sdk->allFlagResults(), loaded) << "the last good results are kept for the next launch";
    collectNotes();
}

// An answer that trickles in a byte at a time never trips the inactivity timeout; the request's
// own deadline ends it.
TEST_F(HttpProductAnalyticsSdkTest, ARequestEndsAtItsDeadlineThoughItsAnswerTrickles)
{
    // Leading spaces are valid JSON, so this answer would count as good if it were read to the
    // end; only the time it takes makes it fail.
    server.setHandler([](const TestHttpsServer::Request &) {
        return TestHttpsServer::Answer{200, QByteArray(200, ' ') + "{}", {}, false, false, 50};
    });
    // The 500 ms deadline is well below the 2 s allowed for silence, so it is the limit that ends
    // the request.
    Launch app(data.path(), server.origin(), 2s, {TestHttpsServer::trustedCertificate()}, 500ms);
    launched.append(app.notes);
    app.client->start(app.configuration, false);
    struct Case {
        const char *name;
        std::function<bool()> failed;
    };
    // Flag reloads and event batches are both tried, since each must respect the deadline. The
    // first reports its failure in the load event, the second only through a note.
    const Case cases[] = {
        {"flag reload", [&] { return app.reload(); }},
        {"event batch",
         [&] {
             app.client->capture(AnalyticsEvent::appLaunched, baseProperties);
             app.client->flush();
             return waitFor([&] { return app.notesText().contains(QStringLiteral("retrying")); });
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.failed());
    }
    // Makes sure the deadline was the cause, since a request that failed in another way would also
    // be noted as retrying.
    EXPECT_TRUE(app.notesText().contains(QStringLiteral("deadline"))) << app.notesText().toStdString();
    app.client->stop();
    collectNotes();
}

// Two reloads in flight: the answer to the older one arrives last and is not applied over the
// newer flags.
TEST_F(HttpProductAnalyticsSdkTest, AnOlderFlagReloadArrivingLateDoesNotReplaceANewerOne)
{
    const QByteArray older = R"({"flags":{"vorazar-feature-snap":{"key":"vorazar-feature-snap","enabled":false}}})";
    const QByteArray newer = R"({"flags":{"vorazar-feature-snap":{"key":"vorazar-feature-snap","enabled":true}}})";
    // The first request gets the older flags, held back until releaseHeld; later ones get the
    // newer flags at once.
    int asked = 0;
    server.setHandler([&](const TestHttpsServer::Request &) {
        return ++asked == 1 ? TestHttpsServer::Answer{200, older, {}, false, true}
                            : TestHttpsServer::Answer{200, newer};
    });
    auto app = launch();
    app->client->start(app->configuration, false);
    auto firstDone = std::make_shared<std::atomic<bool>>(false);
    app->sdk->reloadFeatureFlags([firstDone] { *firstDone = true; });
    // The second reload may start only when the server holds the first. Otherwise the two could
    // arrive in the other order and swap their answers.
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
    EXPECT_FALSE(app->reload());
    const QList<ProductAnalyticsFlagResult> newest{{QStringLiteral("vorazar-feature-snap"), true, {}, {}}};
    EXPECT_EQ(app->sdk->allFlagResults(), newest);

    server.releaseHeld();
    ASSERT_TRUE(waitFor([&] { return firstDone->load(); })) << "the older reload still completes";
    // Read after the older completion has run, when its answer would already have replaced the
    // flags.
    EXPECT_EQ(app->sdk->allFlagResults(), newest);
    app->client->stop();
    auto next = launch();
    // Checks the stored copy as well: the older answer must not have been written to disk while
    // memory kept the newer one.
    next->client->start(next->configuration, false);
    EXPECT_EQ(next->sdk->allFlagResults(), newest) << "the kept flags are the newer ones";
    collectNotes();
}

TEST_F(HttpProductAnalyticsSdkTest, DiscardRemovesTheFolderAndTheNextStartHasANewDistinctId)
{
    auto distinctIdOf = [&](const TestHttpsServer::Request &request) {
        return batchOf(request).first().toObject().value(QStringLiteral("distinct_id")).toString();
    };
    auto app = launch();
    app->client->start(app->configuration, false);
    app->client->capture(AnalyticsEvent::appLaunched, baseProperties);
    app->client->flush();
    ASSERT_TRUE(waitFor([&] { return server.requestsTo("/batch/").size() == 1; }));
    // Asked for while the client is running, because the path is still needed after the discard.
    const QString folder = app->sdk->queueFolder();
    // Left in the queue without a flush, so there is something for the discard to throw away.
    app->client->capture(AnalyticsEvent::settingsOpened, baseProperties);
    ASSERT_TRUE(waitFor([&] { return app->sdk->queuedEventCount() == 1; }));

    // The folder is checked right after the call, so the removal must be complete when discard
    // returns.
    EXPECT_TRUE(app->client->discard(app->configuration).has_value());
    EXPECT_FALSE(QFileInfo::exists(folder));
    settle();
    EXPECT_FALSE(QFileInfo::exists(folder)) << "nothing is written after the discard";
    EXPECT_EQ(server.requestsTo("/batch/").size(), 1);

    // The same client starts again after a discard and has to build its folder and identity anew.
    app->client->start(app->configuration, false);
    app->client->capture(AnalyticsEvent::appLaunched, baseProperties);
    app->client->flush();
    ASSERT_TRUE(waitFor([&] { return server.requestsTo("/batch/").size() == 2; }));
    EXPECT_EQ(batchOf(server.requestsTo("/batch/")[1]).size(), 1) << "the discarded event is gone";
    // A new id means that events from before and after the discard cannot be tied to one
    // installation.
    EXPECT_NE(distinctIdOf(server.requestsTo("/batch/")[0]), distinctIdOf(server.requestsTo("/batch/")[1]));
    collectNotes();
}

TEST_F(HttpProductAnalyticsSdkTest, ATokenThatCannotNameAFolderKeepsNothing)
{
    auto app = launch();
    ProductAnalyticsSettings settings = PostHogAnalyticsClient::sdkConfiguration(app->configuration, false);
    // Joined to the bundle folder, this name would lead back up to a folder called escaped
    // directly in the data folder, which is the path checked below.
    settings.projectToken = QStringLiteral("../escaped");
    app->sdk->setup(settings);
    app->sdk->optIn();
    app->sdk->capture(QStringLiteral("app_launched"), baseProperties);
    app->sdk->flush();
    settle();
    EXPECT_EQ(app->sdk->queuedEventCount(), 0);
    // An empty path tells callers that there is no queue, and events are then dropped instead of
    // being written elsewhere.
    EXPECT_TRUE(app->sdk->queueFolder().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(data.path()).filePath(QStringLiteral("escaped"))));
    EXPECT_TRUE(server.requests().isEmpty());
    collectNotes();
}

TEST_F(HttpProductAnalyticsSdkTest, LogRecordsStayUnderTheRateCapAndEventsUnderTheQueueLimit)
{
    auto app = launch();
    app->client->start(app->configuration, true);
    // Ten more than the cap of 60 lets through in one window. The test's clock stands still
    // meanwhile, so all of them fall into the same window.
    for (int i = 0; i < 70; ++i)
        app->client->captureLog(AnalyticsLog::testMessage, {});
    app->client->flush();
    // Adds up the records of all log requests, because they may be split over several batches.
    auto recordsSent = [&] {
        int count = 0;
        for (const TestHttpsServer::Request &request : server.requestsTo("/i/v1/logs"))
            count += QJsonDocument::fromJson(request.body)
                         .object()["resourceLogs"]
                         .toArray()[0]
                         .toObject()["scopeLogs"]
                         .toArray()[0]
                         .toObject()["logRecords"]
                         .toArray()
                         .size();
        return count;
    };
    ASSERT_TRUE(waitFor([&] { return recordsSent() == 60; }));
    settle();
    EXPECT_EQ(recordsSent(), 60) << "at most 60 records in 60 seconds";

    // The window slides on the cap's own clock: a record just short of 60 s is dropped, at 60 s the
    // first records have left it. Had the early one been kept, its own flush would have sent it and
    // the count would pass from 60 to 61 and 66, never stopping at 65.
    *app->logClock += std::chrono::nanoseconds(59'900ms).count();
    const int readsBefore = app->logClockReads->load();
    app->client->captureLog(AnalyticsLog::testMessage, {});
    app->client->flush();
    ASSERT_TRUE(waitFor([&] { return app->logClockReads->load() > readsBefore; })) << "the worker took the record";
    *app->logClock += std::chrono::nanoseconds(100ms).count();
    // At 60 s the first sixty no longer count, so all five fit and the total becomes 65.
    for (int i = 0; i < 5; ++i)
        app->client->captureLog(AnalyticsLog::testMessage, {});
    app->client->flush();
    ASSERT_TRUE(waitFor([&] { return recordsSent() == 65; }));
    app->client->stop();

    // An unreachable host: the queue keeps the newest thousand events.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QString closedOrigin = QStringLiteral("https://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    QTemporaryDir folder;
    // Has a folder of its own, so nothing from the first half is in its queue.
    Launch offline(folder.path(), closedOrigin);
    launched.append(offline.notes);
    offline.client->start(offline.configuration, false);
    // The build number serves as a counter from 0 to 1004, which shows later which events were
    // dropped.
    for (int i = 0; i < HttpProductAnalyticsSdk::maximumQueuedEvents + 5; ++i)
        offline.sdk->capture(QStringLiteral("settings_opened"), {{QStringLiteral("app_build"), QString::number(i)}});
    // Given more time than usual, since over a thousand events have to pass through the queue.
    ASSERT_TRUE(waitFor([&] { return offline.sdk->queuedEventCount() == HttpProductAnalyticsSdk::maximumQueuedEvents; },
                        30000));
    settle();
    // Looked at again after a pause, as the count could reach the limit and then grow past it.
    EXPECT_EQ(offline.sdk->queuedEventCount(), HttpProductAnalyticsSdk::maximumQueuedEvents);
    const QJsonArray queued = queuedOnDisk(offline.sdk->queueFolder());
    // queuedOnDisk trims to the limit itself, so this shows that the file holds at least that many
    // events.
    EXPECT_EQ(queued.size(), HttpProductAnalyticsSdk::maximumQueuedEvents);
    // Of 0 to 1004 the five oldest, 0 to 4, are gone, so the first one left is 5.
    EXPECT_EQ(queued.first().toObject()["properties"].toObject()["app_build"].toString(), QStringLiteral("5"))
        << "the oldest are dropped";
    offline.client->stop();
    collectNotes();
}
