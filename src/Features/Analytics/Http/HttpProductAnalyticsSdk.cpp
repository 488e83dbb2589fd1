/*
 * Queues events and log records on one worker thread, posts them in batches over HTTPS, and loads
 * feature flags from the same host. The public calls post to that thread or, for changes of set-up
 * and consent, block until it has acted. setup must come before optIn, which opens the project's
 * folder and lets captures through. From then on an event is filtered, stored on disk and kept
 * until the server answers, while log records live in memory only. A new set-up, opt-out or close
 * bumps a generation counter, and answers to older requests then change neither queues nor flags.
 */
#include "Features/Analytics/Http/HttpProductAnalyticsSdk.h"

#include "Features/Analytics/Http/ExceptionStack.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <deque>
#include <map>
#include <mutex>

namespace Vorazar {

namespace {

// Queue length at which a send starts without waiting for the flush timer.
constexpr int eventFlushAt = 20;
// The event queue on disk: one JSON event per line.
const QString queueFileName = QStringLiteral("events.jsonl");
// Most events in one request; a longer queue takes several, one after the other.
constexpr int eventBatchSize = 50;
// The execute bit is what lets the owner enter the folder.
constexpr auto folderPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr auto filePermissions = QFile::ReadOwner | QFile::WriteOwner;

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// QSaveFile writes to a temporary file and renames it on commit, so a crash leaves the old content
// or the new, not a mix. A failed write makes commit fail, which is why the result of write is not
// tested here.
bool writePrivateFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(filePermissions);
    file.write(data);
    return file.commit();
}

// A file that cannot be opened reads as empty, so callers treat a missing file like one without
// content. The read is capped at four times maximumAnswerBytes.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(HttpProductAnalyticsSdk::maximumAnswerBytes * 4) : QByteArray();
}

// Wraps a value in the typed object OTLP's JSON form expects. Integers travel as decimal text,
// because a JSON number read as a double loses digits above 2^53: 42 becomes {"intValue": "42"}.
// Types not listed fall back to their text.
QJsonValue otlpValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QJsonObject{{QStringLiteral("boolValue"), value.toBool()}};
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QJsonObject{{QStringLiteral("intValue"), QString::number(value.toLongLong())}};
    case QMetaType::Double:
        return QJsonObject{{QStringLiteral("doubleValue"), value.toDouble()}};
    default:
        return QJsonObject{{QStringLiteral("stringValue"), value.toString()}};
    }
}

QJsonArray otlpAttributes(const QVariantMap &attributes)
{
    QJsonArray result;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        result.append(QJsonObject{{QStringLiteral("key"), it.key()}, {QStringLiteral("value"), otlpValue(it.value())}});
    return result;
}

// Holds only while the enumerators keep their order and count up from 0; a level inserted between
// them would shift the numbers of those after it.
int severityNumber(ProductAnalyticsLogLevel level)
{
    return 1 + 4 * static_cast<int>(level); // trace 1, debug 5, info 9, warn 13, error 17, fatal 21
}

// A JSON flag payload arrives as text; text that is no JSON stays a string.
QVariant decodedPayload(const QJsonValue &value)
{
    // Anything that did not arrive as text is already decoded.
    if (!value.isString())
        return value.toVariant();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    if (error.error == QJsonParseError::NoError)
        return document.isArray() ? QVariant(document.array().toVariantList())
                                  : QVariant(document.object().toVariantMap());
    // A bare value is not a document of its own for the parser, so it is wrapped in an array: the
    // text 5 is parsed as [5] and gives the number 5. The size test keeps text such as 1,2 from
    // passing as a single value.
    const QJsonDocument fragment = QJsonDocument::fromJson("[" + value.toString().toUtf8() + "]", &error);
    if (error.error == QJsonParseError::NoError && fragment.array().size() == 1)
        return fragment.array().first().toVariant();
    return value.toString();
}

// Reads both answer shapes: "flags", with one object per flag, and otherwise "featureFlags" with
// the payloads in a separate map. Returns none if neither is an object, which the caller reports
// as a malformed answer; an empty object is valid and gives an empty list.
std::optional<QList<ProductAnalyticsFlagResult>> flagResultsFromAnswer(const QJsonObject &answer)
{
    QList<ProductAnalyticsFlagResult> results;
    if (answer.value(QStringLiteral("flags")).isObject()) {
        const QJsonObject flags = answer.value(QStringLiteral("flags")).toObject();
        for (auto it = flags.begin(); it != flags.end(); ++it) {
            // One malformed entry rejects the whole answer, so the flags already held are not
            // replaced by a partial set.
            if (!it.value().isObject())
                return std::nullopt;
            const QJsonObject flag = it.value().toObject();
            ProductAnalyticsFlagResult result{it.key(), flag.value(QStringLiteral("enabled")).toBool(), {}, {}};
            if (flag.value(QStringLiteral("variant")).isString())
                result.variant = flag.value(QStringLiteral("variant")).toString();
            const QJsonValue payload =
                flag.value(QStringLiteral("metadata")).toObject().value(QStringLiteral("payload"));
            // An absent or null payload leaves the result's payload unset, so it can be told apart
            // from an empty one.
            if (!payload.isUndefined() && !payload.isNull())
                result.payload = decodedPayload(payload);
            results.append(result);
        }
        return results;
    }
    if (!answer.value(QStringLiteral("featureFlags")).isObject())
        return std::nullopt;
    const QJsonObject flags = answer.value(QStringLiteral("featureFlags")).toObject();
    const QJsonObject payloads = answer.value(QStringLiteral("featureFlagPayloads")).toObject();
    for (auto it = flags.begin(); it != flags.end(); ++it) {
        ProductAnalyticsFlagResult result{it.key(), false, {}, {}};
        // In this shape the value is either the variant's name, which implies the flag is on, or a
        // plain boolean. "blue" gives enabled with variant "blue"; false gives a disabled flag
        // without a variant.
        if (it.value().isString()) {
            result.enabled = true;
            result.variant = it.value().toString();
        } else {
            result.enabled = it.value().toBool();
        }
        if (payloads.contains(it.key()) && !payloads.value(it.key()).isNull())
            result.payload = decodedPayload(payloads.value(it.key()));
        results.append(result);
    }
    return results;
}

// Counterpart of flagResultsFromJson for the kept flags: a key or field added here must be read
// there too. Unset variants and payloads are left out rather than written as null.
QJsonArray flagResultsToJson(const QList<ProductAnalyticsFlagResult> &results)
{
    QJsonArray array;
    for (const ProductAnalyticsFlagResult &result : results) {
        QJsonObject object{{QStringLiteral("key"), result.key}, {QStringLiteral("enabled"), result.enabled}};
        if (result.variant)
            object.insert(QStringLiteral("variant"), *result.variant);
        if (result.payload)
            object.insert(QStringLiteral("payload"), QJsonValue::fromVariant(*result.payload));
        array.append(object);
    }
    return array;
}

// More lenient than flagResultsFromAnswer: an entry without a text key is skipped and the rest is
// kept. Empty input, as from a missing file, is no array and gives none, meaning that no flags are
// known.
std::optional<QList<ProductAnalyticsFlagResult>> flagResultsFromJson(const QByteArray &data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isArray())
        return std::nullopt;
    QList<ProductAnalyticsFlagResult> results;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject object = value.toObject();
        if (!object.value(QStringLiteral("key")).isString())
            continue;
        ProductAnalyticsFlagResult result{
            object.value(QStringLiteral("key")).toString(), object.value(QStringLiteral("enabled")).toBool(), {}, {}};
        if (object.value(QStringLiteral("variant")).isString())
            result.variant = object.value(QStringLiteral("variant")).toString();
        if (object.contains(QStringLiteral("payload")))
            result.payload = object.value(QStringLiteral("payload")).toVariant();
        results.append(result);
    }
    return results;
}

} // namespace

// Everything below runs on the worker thread, except where a function says otherwise; the
// mutex guards only what other threads read (flags, the last load, subscribers, folder, count).
struct HttpProductAnalyticsSdk::Worker {
    // The id lets an answered batch be removed from the queue. For events it equals the "uuid" in
    // the body; for log records it is local and not sent.
    struct Item {
        QString id;
        QJsonObject body;
    };
    // A queue with its delivery state. At most one request per channel is in flight, and its items
    // stay in the list until the answer settles them. A zero backoff means the next failure starts
    // again at the first delay.
    struct Channel {
        QString name;
        QList<Item> items;
        bool inFlight = false;
        std::chrono::milliseconds backoff{0};
        QTimer *retry = nullptr;
    };
    // Both sent and dropped remove the batch from the queue; only retry keeps it.
    enum class Outcome { sent, retry, dropped };

    Options options;
    QThread thread;
    QObject *context = nullptr;
    QNetworkAccessManager *network = nullptr;
    QTimer *flushTimer = nullptr;
    QSslConfiguration tls;
    // Made once per worker, so it stays the same through opt-out, a new set-up and close.
    const QString sessionId = newUuid();

    // Empty until setup and again after close; code that dereferences it relies on capturing()
    // having been checked first.
    std::optional<ProductAnalyticsSettings> settings;
    bool optedIn = false;
    int generation = 0; // bumped whenever the set-up or consent changes; late answers are ignored
    QString distinctId;
    QVariantMap personProperties;
    Channel events{QStringLiteral("events")};
    int linesOnDisk = 0; // lines of the queue file, events let go included
    int reloadsStarted = 0; // numbers each flag reload in the order it was asked
    int newestReloadApplied = 0; // the number of the reload whose flags are held
    Channel logs{QStringLiteral("log records")};
    // Acceptance times of recent log records, oldest first, for the rate cap.
    std::deque<std::chrono::steady_clock::time_point> logTimes;
    // Requests still open, so that stopTransfers can abort them.
    QList<QNetworkReply *> replies;

    mutable std::mutex mutex;
    QString folder;
    // Copy of the event queue's length, because other threads may not touch events itself.
    int queuedEvents = 0;
    std::optional<QList<ProductAnalyticsFlagResult>> flags;
    std::optional<ProductAnalyticsFlagLoadEvent> lastLoad;
    // Keyed by a rising id, so handlers are called in the order they subscribed.
    std::map<int, FlagLoadHandler> subscribers;
    int nextSubscriber = 0;

    // Starts the thread and gives it a context object whose event loop receives all later work.
    // The call to run returns only once the network manager and timers exist, so work posted after
    // construction can count on them.
    explicit Worker(Options given)
        : options(std::move(given))
    {
        tls = tlsConfiguration(options.extraCaCertificates);
        thread.setObjectName(QStringLiteral("vorazar-analytics"));
        thread.start();
        context = new QObject;
        context->moveToThread(&thread);
        // Created on the worker because a QTimer must be started and stopped on the thread it
        // lives in, and the network manager must be used on its own.
        run([this] {
            network = new QNetworkAccessManager(context);
            network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
            flushTimer = new QTimer(context);
            flushTimer->setInterval(options.flushInterval);
            QObject::connect(flushTimer, &QTimer::timeout, context, [this] { sendAll(); });
            for (Channel *channel : {&events, &logs}) {
                channel->retry = new QTimer(context);
                channel->retry->setSingleShot(true);
                // A fired retry timer passes true; a send that comes from the flush timer passes
                // false and leaves a pending retry alone.
                QObject::connect(channel->retry, &QTimer::timeout, context, [this, channel] { send(*channel, true); });
            }
        });
    }

    ~Worker()
    {
        // The manager and timers are children of context and go with it on their own thread, so
        // this runs before the thread is told to quit. It also queues behind work posted earlier,
        // which therefore still finds the worker alive.
        run([this] {
            stopTransfers();
            delete context;
            context = nullptr;
        });
        thread.quit();
        thread.wait();
    }

    // Any thread: queues work on the worker.
    void post(std::function<void()> work) { QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection); }

    // Any thread: runs work on the worker and waits for it.
    void run(std::function<void()> work)
    {
        // A blocking queued call to one's own thread would wait for itself forever; this branch
        // lets flag handlers and completions, which run on the worker, call setup, optOut or
        // close.
        if (QThread::currentThread() == &thread)
            work();
        else
            QMetaObject::invokeMethod(context, std::move(work), Qt::BlockingQueuedConnection);
    }

    // The log callback is optional and is called on the worker thread.
    void note(const QString &line) const
    {
        if (options.log)
            options.log(line);
    }

    // The gate for every capture, send and reload: a set-up must be present and consent given.
    bool capturing() const { return settings && optedIn; }

    // Returns a copy under the lock. The mutex is not recursive, so a caller must not hold it.
    QString folderPath() const
    {
        const std::lock_guard lock(mutex);
        return folder;
    }

    // Aborts open requests, stops the timers and empties both queues in memory. The queue file is
    // left as it is, so events captured under earlier consent come back when openQueue reads it;
    // log records are gone.
    void stopTransfers()
    {
        // Bumped before the aborts, because abort emits finished at once and those handlers must
        // already see that their request is outdated.
        ++generation;
        // The handlers remove their reply from replies while this loop runs, so it walks a list of
        // its own.
        const QList<QNetworkReply *> open = std::exchange(replies, {});
        for (QNetworkReply *reply : open) {
            reply->abort();
            reply->deleteLater();
        }
        for (Channel *channel : {&events, &logs}) {
            channel->items.clear();
            channel->inFlight = false;
            channel->backoff = std::chrono::milliseconds(0);
            if (channel->retry)
                channel->retry->stop();
        }
        logTimes.clear();
        if (flushTimer)
            flushTimer->stop();
        const std::lock_guard lock(mutex);
        queuedEvents = 0;
    }

    // Consent given: the queue folder, the distinct id, the queued events and the kept flags.
    void openQueue()
    {
        // One folder per bundle identifier and project token keeps the queues, ids and flags of
        // different projects apart. optIn has checked both names before this runs.
        const QString path =
            QDir(options.dataFolder).filePath(options.bundleIdentifier + QLatin1Char('/') + settings->projectToken);
        QDir().mkpath(path);
        // mkpath creates folders with default permissions, so both levels, the identifier's and
        // the token's, are narrowed to the owner afterwards.
        QFile::setPermissions(QFileInfo(path).path(), folderPermissions);
        QFile::setPermissions(path, folderPermissions);
        const QDir dir(path);
        distinctId = QString::fromUtf8(readFile(dir.filePath(QStringLiteral("distinct_id")))).trimmed();
        // A missing, empty or malformed file parses to a null UUID and gets a fresh id. If storing
        // fails, the new id still serves until the folder is next opened.
        if (QUuid::fromString(distinctId).isNull()) {
            distinctId = newUuid();
            if (!writePrivateFile(dir.filePath(QStringLiteral("distinct_id")), distinctId.toUtf8()))
                note(QStringLiteral("analytics: could not store the distinct id"));
        }
        events.items.clear();
        // Broken JSON gives an empty object without a "uuid", so this test also filters out lines
        // that could not be parsed.
        auto keep = [this](const QJsonObject &body) {
            if (body.value(QStringLiteral("uuid")).isString())
                events.items.append({body.value(QStringLiteral("uuid")).toString(), body});
        };
        // One event per line; a line torn by a crash mid-append is skipped.
        linesOnDisk = 0;
        // Every non-blank line counts towards linesOnDisk, even one that is skipped, because that
        // number decides when the file is compacted.
        for (const QByteArray &line : readFile(dir.filePath(queueFileName)).split('\n')) {
            if (!line.trimmed().isEmpty()) {
                ++linesOnDisk;
                keep(QJsonDocument::fromJson(line).object());
            }
        }
        // The whole-array file of earlier versions is taken over once.
        const QString earlier = dir.filePath(QStringLiteral("events.json"));
        const bool migrating = QFileInfo::exists(earlier);
        for (const QJsonValue &value : QJsonDocument::fromJson(readFile(earlier)).array())
            keep(value.toObject());
        // More lines than the queue may hold are normal here, since events let go are not erased
        // from the file at once. Removing from the front lets the earliest lines go.
        while (events.items.size() > maximumQueuedEvents)
            events.items.removeFirst();
        const auto kept = flagResultsFromJson(readFile(dir.filePath(QStringLiteral("flags.json"))));
        {
            // Published together, so another thread does not see the new folder with the old count
            // or flags. lastLoad is cleared because flags read from disk are no load, and a new
            // subscriber is not told of one.
            const std::lock_guard lock(mutex);
            folder = path;
            queuedEvents = static_cast<int>(events.items.size());
            flags = kept;
            lastLoad.reset();
        }
        // saveEvents takes its path from folder and locks the mutex itself, so it has to come
        // after the block above has set the one and released the other.
        if (migrating) {
            saveEvents();
            QFile::remove(earlier);
        }
    }

    // Compact JSON escapes line breaks inside strings, which is what keeps one event on one line.
    static QByteArray queueLine(const Item &item)
    {
        return QJsonDocument(item.body).toJson(QJsonDocument::Compact) + '\n';
    }

    // Rewrites the whole queue: after a batch was sent or dropped, or the oldest were let go.
    void saveEvents()
    {
        if (!capturing())
            return;
        // The text comes from the queue in memory, so lines of events let go, sent or unreadable
        // disappear from the file here.
        QByteArray text;
        for (const Item &item : events.items)
            text += queueLine(item);
        const QString path = folderPath();
        if (!writePrivateFile(QDir(path).filePath(queueFileName), text))
            note(QStringLiteral("analytics: could not store the event queue"));
        linesOnDisk = static_cast<int>(events.items.size());
        const std::lock_guard lock(mutex);
        queuedEvents = static_cast<int>(events.items.size());
    }

    // One captured event: appended, so the queue is not rewritten for every event.
    void appendEvent(const Item &item)
    {
        QFile file(QDir(folderPath()).filePath(queueFileName));
        const QByteArray line = queueLine(item);
        // The permissions apply when the file is created by this call. After a failed write the
        // event remains queued in memory and can still be sent in this session.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append, filePermissions) || file.write(line) != line.size())
            note(QStringLiteral("analytics: could not store the event queue"));
        ++linesOnDisk;
        const std::lock_guard lock(mutex);
        queuedEvents = static_cast<int>(events.items.size());
    }

    // Properties added to each event. Reads settings, so it is called only while capturing.
    QVariantMap clientProperties() const
    {
        QVariantMap properties{{QStringLiteral("$lib"), QStringLiteral("vorazar-http")},
                               {QStringLiteral("$lib_version"), options.libraryVersion},
                               {QStringLiteral("$os"), QStringLiteral("Linux")},
                               {QStringLiteral("$os_version"), QSysInfo::kernelVersion()},
                               {QStringLiteral("$session_id"), sessionId},
                               {QStringLiteral("$is_identified"), false}};
        if (settings->personProfiles == ProductAnalyticsPersonProfiles::never)
            properties.insert(QStringLiteral("$process_person_profile"), false);
        if (settings->disableGeoIP)
            properties.insert(QStringLiteral("$geoip_disable"), true);
        return properties;
    }

    // Builds, filters, stores and perhaps sends one event. Without a set-up or consent it is
    // discarded here, not held for later.
    void enqueueEvent(const QString &name, const QVariantMap &given)
    {
        if (!capturing())
            return;
        QVariantMap properties = clientProperties();
        // For keys present in both maps the caller's value replaces the client's.
        properties.insert(given);
        std::optional<ProductAnalyticsEvent> event = ProductAnalyticsEvent{name, properties};
        // Each filter gets the result of the one before it. Once a filter returns nothing, the
        // later ones are skipped and the event is dropped before it reaches the queue or the disk.
        for (const ProductAnalyticsEventFilter &filter : settings->beforeSend) {
            if (event && filter)
                event = filter(std::move(*event));
        }
        if (!event)
            return;
        // Id, distinct id and timestamp are added after the filters, so a filter can change only
        // the name and the properties.
        const QString id = newUuid();
        QJsonObject body{{QStringLiteral("event"), event->name},
                         {QStringLiteral("properties"), QJsonObject::fromVariantMap(event->properties)},
                         {QStringLiteral("uuid"), id},
                         {QStringLiteral("distinct_id"), distinctId},
                         {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
        events.items.append({id, body});
        while (events.items.size() > maximumQueuedEvents)
            events.items.removeFirst();
        // Lines of events let go stay on disk until the file holds twice the queue; the oldest
        // are skipped when it is read.
        if (linesOnDisk >= 2 * maximumQueuedEvents)
            saveEvents();
        else
            appendEvent(events.items.last());
        // From the 20th queued event on, each further one tries to send; send returns at once
        // while a request is open or a retry is pending.
        if (events.items.size() >= eventFlushAt)
            send(events, false);
    }

    // Like enqueueEvent, but with a rate cap and a buffer in memory only. Nothing is written to
    // disk, so unsent records are lost on exit, opt-out or a new set-up.
    void enqueueLog(const QString &message, ProductAnalyticsLogLevel level, const QVariantMap &attributes)
    {
        if (!capturing())
            return;
        const ProductAnalyticsLogSettings &limits = settings->logs;
        std::optional<ProductAnalyticsLogRecord> record =
            ProductAnalyticsLogRecord{message, level, attributes, distinctId, sessionId, {}, {}, {}, {}, {}};
        for (const ProductAnalyticsLogFilter &filter : limits.beforeSend) {
            if (record && filter)
                record = filter(std::move(*record));
        }
        if (!record)
            return;
        const auto now = options.now();
        // rateCapWindow is in seconds and may be fractional, so it is converted to the clock's own
        // unit before comparing.
        const auto window = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(limits.rateCapWindow));
        while (!logTimes.empty() && now - logTimes.front() >= window)
            logTimes.pop_front();
        // With a cap of 2 in 10 seconds and records at 0 and 3, one at 9 is dropped; at 10 the
        // first has left the window and the next is taken. A cap of zero or less means no limit.
        if (limits.rateCapRecords > 0 && std::ssize(logTimes) >= limits.rateCapRecords)
            return;
        // Noted only for accepted records, after the filters and the cap, so dropped ones do not
        // use up the allowance.
        logTimes.push_back(now);
        QVariantMap attributesOut = record->attributes;
        // A filter may have cleared either id, and then it is not sent. An id that is set
        // overwrites an attribute of the same name.
        if (record->distinctId)
            attributesOut.insert(QStringLiteral("posthogDistinctId"), *record->distinctId);
        if (record->sessionId)
            attributesOut.insert(QStringLiteral("sessionId"), *record->sessionId);
        // Milliseconds scaled to nanoseconds, so 1500 ms becomes "1500000000". Sent as text for
        // the same reason as other 64-bit integers.
        const QString nanos = QString::number(QDateTime::currentMSecsSinceEpoch() * 1'000'000LL);
        const QJsonObject body{{QStringLiteral("timeUnixNano"), nanos},
                               {QStringLiteral("observedTimeUnixNano"), nanos},
                               {QStringLiteral("severityNumber"), severityNumber(record->level)},
                               {QStringLiteral("severityText"), toString(record->level).toUpper()},
                               {QStringLiteral("body"), QJsonObject{{QStringLiteral("stringValue"), record->message}}},
                               {QStringLiteral("attributes"), otlpAttributes(attributesOut)}};
        logs.items.append({newUuid(), body});
        while (limits.maximumBufferSize > 0 && logs.items.size() > limits.maximumBufferSize)
            logs.items.removeFirst();
        // The floor of 1 makes a zero or negative setting send each record as it comes, rather
        // than send on an empty queue.
        if (logs.items.size() >= std::max(1, limits.flushAt))
            send(logs, false);
    }

    QByteArray batchBody(const QList<Item> &batch) const
    {
        QJsonArray array;
        for (const Item &item : batch)
            array.append(item.body);
        return QJsonDocument(QJsonObject{{QStringLiteral("api_key"), settings->projectToken},
                                         {QStringLiteral("historical_migration"), false},
                                         {QStringLiteral("batch"), array}})
            .toJson(QJsonDocument::Compact);
    }

    // All records of the batch go under a single resource and a single scope.
    QByteArray logsBody(const QList<Item> &batch) const
    {
        const ProductAnalyticsLogSettings &limits = settings->logs;
        QVariantMap resource = limits.resourceAttributes;
        // Inserted after the configured resource attributes, so the service settings win where a
        // key appears in both.
        resource.insert(QStringLiteral("service.name"), limits.serviceName);
        resource.insert(QStringLiteral("service.version"), limits.serviceVersion);
        resource.insert(QStringLiteral("deployment.environment"), limits.environment);
        QJsonArray records;
        for (const Item &item : batch)
            records.append(item.body);
        const QJsonObject scope{{QStringLiteral("scope"), QJsonObject{{QStringLiteral("name"), limits.serviceName}}},
                                {QStringLiteral("logRecords"), records}};
        const QJsonObject resourceLogs{
            {QStringLiteral("resource"), QJsonObject{{QStringLiteral("attributes"), otlpAttributes(resource)}}},
            {QStringLiteral("scopeLogs"), QJsonArray{scope}}};
        return QJsonDocument(QJsonObject{{QStringLiteral("resourceLogs"), QJsonArray{resourceLogs}}})
            .toJson(QJsonDocument::Compact);
    }

    // POSTs to the configured host only, over https with the peer verified, following no
    // redirect; answers longer than the limit are cut off and marked "oversize".
    QNetworkReply *postTo(const QString &path, const QString &query, const QByteArray &body, bool bearer)
    {
        // The scheme is checked for every request because the body or header carries the project
        // token; the null returned here must be handled by each caller.
        QUrl url(settings->host);
        if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
            note(QStringLiteral("analytics: the host is not an https URL; nothing is sent"));
            return nullptr;
        }
        // Keeps a path in the configured host and avoids a double slash: "/ingest/" with "/batch/"
        // gives "/ingest/batch/", and a host without a path gives "/batch/".
        QString prefix = url.path();
        while (prefix.endsWith(QLatin1Char('/')))
            prefix.chop(1);
        url.setPath(prefix + path);
        url.setQuery(query);
        QNetworkRequest request(url);
        request.setSslConfiguration(tls);
        request.setTransferTimeout(static_cast<int>(options.transferTimeout.count()));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("vorazar/") + options.libraryVersion);
        if (bearer)
            request.setRawHeader("Authorization", "Bearer " + settings->projectToken.toUtf8());
        QNetworkReply *reply = network->post(request, body);
        // Registered before control returns to the event loop, so stopTransfers can reach every
        // open request.
        replies.append(reply);
        // The transfer timeout ends a silent request; this ends one that never finishes.
        auto *deadline = new QTimer(reply);
        // The timer is a child of the reply and goes with it, so it cannot fire on a deleted
        // reply.
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, reply, [reply] {
            reply->setProperty("overdue", true);
            reply->abort();
        });
        deadline->start(options.requestDeadline);
        // total is -1 when the server announces no length, so the bytes received are checked as
        // well; an announced length over the limit ends the transfer early.
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
            if (received > maximumAnswerBytes || total > maximumAnswerBytes) {
                reply->setProperty("oversize", true);
                reply->abort();
            }
        });
        return reply;
    }

    // Each finished handler calls this first, even for an outdated request. deleteLater keeps the
    // reply readable until the handler has returned.
    void finished(QNetworkReply *reply)
    {
        replies.removeOne(reply);
        reply->deleteLater();
    }

    // Gives 0 when no HTTP status arrived, for instance after a failed connection, because an
    // absent attribute converts to 0.
    static int statusOf(QNetworkReply *reply)
    {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    void sendAll()
    {
        send(events, false);
        send(logs, false);
    }

    // Starts one request for the oldest items of a channel, if it is idle. With now set, a pending
    // retry is brought forward; an open request is waited for in either case.
    void send(Channel &channel, bool now)
    {
        if (!capturing() || channel.inFlight || channel.items.isEmpty())
            return;
        if (channel.retry->isActive() && !now)
            return;
        channel.retry->stop();
        const bool isEvents = &channel == &events;
        const int size = isEvents ? eventBatchSize : std::max(1, settings->logs.maximumBatchSize);
        // A copy: the items stay queued until the answer, so a failed request or a crash does not
        // lose stored events.
        const QList<Item> batch = channel.items.mid(0, size);
        QNetworkReply *reply = isEvents ? postTo(QStringLiteral("/batch/"), {}, batchBody(batch), false)
                                        : postTo(QStringLiteral("/i/v1/logs"), {}, logsBody(batch), true);
        // Without a usable host nothing is marked in flight and the items wait for the next
        // attempt.
        if (!reply)
            return;
        channel.inFlight = true;
        QStringList ids;
        for (const Item &item : batch)
            ids.append(item.id);
        // The ids and the generation are captured by value, since the queue can change and consent
        // can be withdrawn before the answer arrives.
        QObject::connect(reply, &QNetworkReply::finished, context, [this, reply, &channel, ids, at = generation] {
            finished(reply);
            // stopTransfers has already reset the channel, and a newer request may be using it by
            // now, so its state is not touched.
            if (at != generation)
                return;
            channel.inFlight = false;
            // Cut off at its deadline, a request was not answered, whatever status came first.
            const bool overdue = reply->property("overdue").toBool();
            const int status = overdue ? 0 : statusOf(reply);
            // No status, 408, 429 and 5xx may pass with time, so the batch is kept. Other answers,
            // such as 400 or a redirect, would come back the same for the same batch, which would
            // then block the queue behind it.
            const Outcome outcome = status >= 200 && status < 300                ? Outcome::sent
                : status == 0 || status == 408 || status == 429 || status >= 500 ? Outcome::retry
                                                                                 : Outcome::dropped;
            if (outcome == Outcome::retry) {
                // With a first delay of 1 s and a longest of 5 s, repeated failures wait 1, 2, 4,
                // 5 and again 5 seconds.
                channel.backoff = channel.backoff.count() == 0
                    ? options.firstRetryDelay
                    : std::min(channel.backoff * 2, options.longestRetryDelay);
                note(QStringLiteral("analytics: sending %1 failed (%2); retrying in %3 ms")
                         .arg(channel.name,
                              status        ? QString::number(status)
                                  : overdue ? QStringLiteral("no answer within the request deadline")
                                            : reply->errorString())
                         .arg(channel.backoff.count()));
                channel.retry->start(channel.backoff);
                return;
            }
            if (outcome == Outcome::dropped)
                note(QStringLiteral("analytics: the server refused %1 %2 with HTTP %3; they are dropped")
                         .arg(ids.size())
                         .arg(channel.name)
                         .arg(status));
            channel.backoff = std::chrono::milliseconds(0);
            // Removed by id rather than by count: a full queue may have let its oldest items go
            // meanwhile, and taking the first 50 would then remove events that were not sent.
            channel.items.removeIf([&ids](const Item &item) { return ids.contains(item.id); });
            // Only events have a file. Rewriting it keeps settled events from being read and sent
            // again at the next opt-in.
            if (&channel == &events)
                saveEvents();
            // Works off a long backlog batch by batch; a remainder below the threshold waits for
            // the flush timer or for more items.
            if (channel.items.size() >= (&channel == &events ? eventFlushAt : std::max(1, settings->logs.flushAt)))
                send(channel, false);
        });
    }

    // Ends a reload: its one load event, then its completion.
    void finishReload(bool hasErrors, const ReloadCompletion &completion)
    {
        // Handlers are copied under the lock and called without it, because a handler may read the
        // flags, subscribe or unsubscribe, and each of these locks the same mutex.
        std::vector<FlagLoadHandler> handlers;
        {
            const std::lock_guard lock(mutex);
            lastLoad = ProductAnalyticsFlagLoadEvent{hasErrors};
            for (const auto &[id, handler] : subscribers)
                handlers.push_back(handler);
        }
        for (const FlagLoadHandler &handler : handlers)
            handler(ProductAnalyticsFlagLoadEvent{hasErrors});
        if (completion)
            completion();
    }

    // Asks the server for all flags. Every path ends in finishReload, so each reload gives one
    // load event and calls its completion, even when no request could be made.
    void reload(ReloadCompletion completion)
    {
        if (!capturing())
            return finishReload(true, completion);
        const QJsonObject body{{QStringLiteral("api_key"), settings->projectToken},
                               {QStringLiteral("distinct_id"), distinctId},
                               {QStringLiteral("person_properties"), QJsonObject::fromVariantMap(personProperties)},
                               {QStringLiteral("geoip_disable"), true}};
        QNetworkReply *reply = postTo(QStringLiteral("/flags/"), QStringLiteral("v=2"),
                                      QJsonDocument(body).toJson(QJsonDocument::Compact), false);
        if (!reply)
            return finishReload(true, completion);
        // Reloads may overlap and be answered out of order; the number tells which was asked
        // later.
        const int order = ++reloadsStarted;
        QObject::connect(reply, &QNetworkReply::finished, context, [this, reply, completion, order, at = generation] {
            finished(reply);
            const QByteArray answer = reply->isOpen() ? reply->read(maximumAnswerBytes + 1) : QByteArray();
            // Outdated by a new set-up, opt-out or close: the answer is ignored, but whoever waits
            // for the completion still hears of it, as an error.
            if (at != generation)
                return finishReload(true, completion);
            const int status = statusOf(reply);
            QString problem;
            std::optional<QList<ProductAnalyticsFlagResult>> results;
            // Tested before the status, since a request aborted midway may already have received a
            // 200.
            if (reply->property("oversize").toBool()) {
                problem = QStringLiteral("an answer over 1 MiB");
            } else if (reply->property("overdue").toBool()) {
                problem = QStringLiteral("no answer within the request deadline");
            } else if (status == 0) {
                problem = reply->errorString();
            } else if (status < 200 || status >= 300) {
                problem = QStringLiteral("HTTP %1").arg(status);
            } else {
                QJsonParseError error;
                const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
                if (error.error == QJsonParseError::NoError && document.isObject())
                    results = flagResultsFromAnswer(document.object());
                // Flags the server could not compute completely count as a failed load, even if
                // the list itself was readable.
                if (!results)
                    problem = QStringLiteral("a malformed answer");
                else if (document.object().value(QStringLiteral("errorsWhileComputingFlags")).toBool())
                    problem = QStringLiteral("errors while computing flags");
            }
            // The flags held in memory and on disk stay as they were, so a failed reload does not
            // take away working ones.
            if (!problem.isEmpty()) {
                note(QStringLiteral("analytics: loading flags failed: ") + problem);
                return finishReload(true, completion);
            }
            if (order < newestReloadApplied) {
                // A later reload's flags were applied already: this older answer does not replace them.
                return finishReload(false, completion);
            }
            // Raised only by a successful load. If reload 2 fails, a later answer to reload 1 is
            // still applied; if 2 was applied first, 1 is passed over.
            newestReloadApplied = order;
            // Kept for the next opt-in, which serves these flags until a fresh load arrives. A
            // failed write does not stop them from being used now.
            if (!writePrivateFile(QDir(folderPath()).filePath(QStringLiteral("flags.json")),
                                  QJsonDocument(flagResultsToJson(*results)).toJson(QJsonDocument::Compact)))
                note(QStringLiteral("analytics: could not keep the loaded flags"));
            {
                const std::lock_guard lock(mutex);
                flags = results;
            }
            // Called after the lock is released and the flags are in place, so handlers already
            // read the new ones.
            finishReload(false, completion);
        });
    }
};

// Extra certificates are added to the system's roots and do not replace them, and the peer is
// verified in either case.
QSslConfiguration HttpProductAnalyticsSdk::tlsConfiguration(const QList<QSslCertificate> &extraCaCertificates)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The default configuration's list is empty while roots load on demand, and setting any list
    // turns that loading off: the system's roots are listed here in full.
    QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    authorities.append(extraCaCertificates);
    tls.setCaCertificates(authorities);
    return tls;
}

HttpProductAnalyticsSdk::HttpProductAnalyticsSdk(Options options)
    : m_worker(std::make_shared<Worker>(std::move(options)))
{
}

HttpProductAnalyticsSdk::~HttpProductAnalyticsSdk() = default;

// Blocks until the worker has dropped the old state, so no request under the earlier settings goes
// on afterwards. Consent is withdrawn too: optIn must be called again after each setup.
void HttpProductAnalyticsSdk::setup(const ProductAnalyticsSettings &settings)
{
    m_worker->run([w = m_worker.get(), settings] {
        w->stopTransfers();
        w->optedIn = false;
        w->settings = settings;
        w->personProperties.clear();
    });
}

// Opens the queue and starts delivery. Does nothing before setup or when consent is already in
// force, so repeated calls do not read the file a second time.
void HttpProductAnalyticsSdk::optIn()
{
    m_worker->run([w = m_worker.get()] {
        if (!w->settings || w->optedIn)
            return;
        // Both name the queue folder: letters, digits, "_" and "-" (and "." in the identifier).
        static const QRegularExpression folderName(QStringLiteral("^[A-Za-z0-9_-]+$"));
        // Dots are taken out before the check: "org.example.app" is tested as "orgexampleapp",
        // while ".." leaves nothing and is refused, so it cannot lead out of the data folder.
        const QString bundleName = QString(w->options.bundleIdentifier).remove(QLatin1Char('.'));
        if (!folderName.match(w->settings->projectToken).hasMatch() || !folderName.match(bundleName).hasMatch()) {
            w->note(QStringLiteral("analytics: the token or bundle identifier cannot name a folder; nothing is kept"));
            return;
        }
        // Set before openQueue, because saveEvents, which that may call, does nothing unless
        // capturing.
        w->optedIn = true;
        w->openQueue();
        w->flushTimer->start();
        if (w->settings->preloadFeatureFlags)
            w->reload({});
        // Events left from an earlier session go out now instead of waiting for the first timer
        // interval.
        w->send(w->events, false);
    });
}

// Stops delivery at once but keeps the settings, the queue file and the held flags, so a later
// optIn picks up where this left off.
void HttpProductAnalyticsSdk::optOut()
{
    m_worker->run([w = m_worker.get()] {
        w->stopTransfers();
        w->optedIn = false;
    });
}

// Goes further than optOut: settings, flags and folder are forgotten in memory, and a new setup is
// needed before optIn has any effect. Files on disk stay.
void HttpProductAnalyticsSdk::close()
{
    m_worker->run([w = m_worker.get()] {
        w->stopTransfers();
        w->optedIn = false;
        w->settings.reset();
        // Taken only after stopTransfers, which locks the same mutex itself.
        const std::lock_guard lock(w->mutex);
        w->flags.reset();
        w->lastLoad.reset();
        w->folder.clear();
    });
}

// Returns without waiting. Whether the event is kept is decided on the worker, in the order of the
// calls, so a capture made before a blocking optOut is handled before it.
void HttpProductAnalyticsSdk::capture(const QString &event, const QVariantMap &properties)
{
    m_worker->post([w = m_worker.get(), event, properties] { w->enqueueEvent(event, properties); });
}

void HttpProductAnalyticsSdk::captureLog(const QString &message, ProductAnalyticsLogLevel level,
                                         const QVariantMap &attributes)
{
    m_worker->post([w = m_worker.get(), message, level, attributes] { w->enqueueLog(message, level, attributes); });
}

// Sends an error as an ordinary event, so it passes the same filters, queue and disk as the
// others.
void HttpProductAnalyticsSdk::captureException(const ProductAnalyticsError &error, const QVariantMap &properties)
{
    // The stack is the caller's, so it is taken here rather than on the worker.
    const ExceptionStack stack = ExceptionStack::current();
    QVariantMap all = properties;
    const QVariantMap exception{
        {QStringLiteral("type"), error.type},
        {QStringLiteral("value"), error.description},
        {QStringLiteral("mechanism"),
         QVariantMap{{QStringLiteral("type"), QStringLiteral("generic")},
                     {QStringLiteral("handled"), true},
                     {QStringLiteral("synthetic"), true}}},
        {QStringLiteral("stacktrace"),
         QVariantMap{{QStringLiteral("type"), QStringLiteral("raw")}, {QStringLiteral("frames"), stack.frames}}}};
    // Inserted after the caller's properties, so these two keys replace any the caller gave.
    all.insert(QStringLiteral("$exception_list"), QVariantList{exception});
    all.insert(QStringLiteral("$debug_images"), stack.debugImages);
    capture(QStringLiteral("$exception"), all);
}

// Starts at most one batch per channel and skips a pending retry delay. It does not wait for the
// answers.
void HttpProductAnalyticsSdk::flush()
{
    m_worker->post([w = m_worker.get()] {
        w->send(w->events, true);
        w->send(w->logs, true);
    });
}

void HttpProductAnalyticsSdk::resetPersonPropertiesForFlags(bool reloadFlags)
{
    m_worker->post([w = m_worker.get(), reloadFlags] {
        w->personProperties.clear();
        if (reloadFlags)
            w->reload({});
    });
}

// Merged into the properties set before, with new values winning. They are held in memory, go out
// with each flag request, and are cleared by setup or a reset.
void HttpProductAnalyticsSdk::setPersonPropertiesForFlags(const QVariantMap &properties, bool reloadFlags)
{
    m_worker->post([w = m_worker.get(), properties, reloadFlags] {
        w->personProperties.insert(properties);
        if (reloadFlags)
            w->reload({});
    });
}

// A copy taken under the lock. None means that no flags were loaded or read from disk, unlike an
// empty list, which is a valid answer without flags.
std::optional<QList<ProductAnalyticsFlagResult>> HttpProductAnalyticsSdk::allFlagResults() const
{
    const std::lock_guard lock(m_worker->mutex);
    return m_worker->flags;
}

// The completion runs on the worker thread, after the subscribers' handlers.
void HttpProductAnalyticsSdk::reloadFeatureFlags(ReloadCompletion completion)
{
    m_worker->post([w = m_worker.get(), completion = std::move(completion)] { w->reload(completion); });
}

// Handlers are called on the worker thread. Registration takes effect before this returns, so a
// load that ends right afterwards is not missed.
Subscription HttpProductAnalyticsSdk::subscribeToFlagLoads(FlagLoadHandler handler)
{
    int id = 0;
    {
        const std::lock_guard lock(m_worker->mutex);
        id = m_worker->nextSubscriber++;
        m_worker->subscribers.emplace(id, handler);
    }
    // The most recent load, if any, shortly after subscribing.
    m_worker->post([w = m_worker.get(), id] {
        // Looked up again by id, because the subscription may have ended before this work ran; the
        // handler is copied so it can be called without the lock.
        std::optional<ProductAnalyticsFlagLoadEvent> last;
        FlagLoadHandler subscriber;
        {
            const std::lock_guard lock(w->mutex);
            const auto found = w->subscribers.find(id);
            if (found == w->subscribers.end() || !w->lastLoad)
                return;
            last = w->lastLoad;
            subscriber = found->second;
        }
        subscriber(*last);
    });
    // A weak pointer, so a subscription does not keep the worker alive and ending one after the
    // SDK is gone does nothing.
    std::weak_ptr<Worker> weak = m_worker;
    return Subscription([weak, id] {
        if (const auto worker = weak.lock()) {
            const std::lock_guard lock(worker->mutex);
            worker->subscribers.erase(id);
        }
    });
}

// Empty until the first optIn and again after close.
QString HttpProductAnalyticsSdk::queueFolder() const { return m_worker->folderPath(); }

// Counts the events in memory, so it is 0 after an opt-out even though the file may still hold
// some.
int HttpProductAnalyticsSdk::queuedEventCount() const
{
    const std::lock_guard lock(m_worker->mutex);
    return m_worker->queuedEvents;
}

} // namespace Vorazar
