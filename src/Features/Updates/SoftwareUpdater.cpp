/*
 * Runs one update session at a time: reads the feed over HTTPS, lets the delegate pick an item,
 * downloads and verifies its package, then installs it or keeps it for the quit. beginCheck opens
 * the session and finishSession closes it; between them control moves through appcastArrived,
 * download and verified, driven by network replies and the user's answer. m_inProgress blocks a
 * second check meanwhile, and finishSession plans the next daily one. Nothing is checked until
 * start() has succeeded. m_pending carries the verified package from verified() to install(),
 * which may run long after the session has closed.
 */
#include "Features/Updates/SoftwareUpdater.h"

#include "Features/Updates/UpdateVersionDisplay.h"
#include "Shared/UserDefaults.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace Vorazar {

namespace {

constexpr qint64 secondsBetweenChecks = 24 * 60 * 60;

bool isSecureUrl(const QUrl &url) { return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty(); }

} // namespace

SoftwareUpdater::SoftwareUpdater(Options options)
    : m_options(std::move(options))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    // The clock can be replaced through the options. It has to be set before anything reads the
    // time, as the schedule and the stored check time both call it.
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTimeUtc(); };
    // The defaults are dereferenced here without a test, so options.defaults must be set even for
    // an updater that is never started.
    const StoredFlags stored = readStoredFlags(*m_options.defaults, m_options.setup.defaultChecksAutomatically,
                                               m_options.setup.defaultDownloadsAutomatically);
    m_checks = stored.checks;
    m_downloads = stored.downloads;
}

SoftwareUpdater::StoredFlags SoftwareUpdater::readStoredFlags(UserDefaults &defaults, bool defaultChecks,
                                                              bool defaultDownloads)
{
    // An absent or unreadable flag gives no value and falls back to the default; usedInstead is
    // the text that names this default in the report.
    const auto flag = [&defaults](const char *key, bool fallback) {
        const QString usedInstead =
            (fallback ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" (its default)");
        return defaults.readFlag(QString::fromLatin1(key), usedInstead).value_or(fallback);
    };
    const StoredFlags flags{flag(checksKey, defaultChecks), flag(downloadsKey, defaultDownloads)};
    // The date itself is dropped here: this read only gets a damaged entry reported.
    // scheduleNextCheck reads the value again when it needs it.
    defaults.readDate(QString::fromLatin1(lastCheckKey), QStringLiteral("none: the next check is due at once"));
    return flags;
}

SoftwareUpdater::~SoftwareUpdater()
{
    if (m_options.scheduler) {
        m_options.scheduler->cancel(m_nextCheck);
        m_options.scheduler->cancel(m_cycleReset);
    }
    if (m_reply)
        m_reply->abort();
}

void SoftwareUpdater::note(const QString &text) const
{
    if (m_options.log)
        m_options.log(text);
}

// A repeated call succeeds without doing anything. A failed one leaves m_started false, so checks
// stay without effect and canCheckForUpdates stays false, and start() can be tried again.
std::expected<void, UpdateError> SoftwareUpdater::start()
{
    if (m_started)
        return {};
    if (!isSecureUrl(QUrl(m_options.setup.feedUrl)))
        return std::unexpected(UpdateError::of(UpdateError::Kind::feedNotHttps));
    if (!m_options.setup.delegate || !m_options.installer || !m_options.scheduler)
        return std::unexpected(UpdateError::of(UpdateError::Kind::notSetUp));
    const auto folder = preparedUpdatesFolder(m_options.cacheHome, m_options.bundleIdentifier);
    if (!folder)
        return std::unexpected(folder.error());
    m_folder = *folder;
    // Set before scheduleNextCheck, which plans nothing while the updater is not started.
    m_started = true;
    m_canCheck = true;
    scheduleNextCheck();
    return {};
}

// Replaces the planned check rather than adding one, so it can be called after any change of flag,
// session or stored time. While checks are off or a session runs, it only cancels.
void SoftwareUpdater::scheduleNextCheck()
{
    // The setters can get here before start() has refused a missing scheduler.
    if (!m_options.scheduler)
        return;
    m_options.scheduler->cancel(m_nextCheck);
    m_nextCheck = {};
    if (!m_started || !m_checks.value() || m_inProgress.value())
        return;
    const auto stored = m_options.defaults->dateForKey(QString::fromLatin1(lastCheckKey));
    // The time kept in memory counts only when it is newer than the stored one or none is stored;
    // otherwise a domain that refused the write would make the check due again too early.
    const auto last = m_unsavedLastCheck && (!stored || *stored < *m_unsavedLastCheck) ? m_unsavedLastCheck : stored;
    const qint64 elapsed = last ? last->secsTo(m_options.now()) : secondsBetweenChecks;
    // With a last check 10 hours ago, 86400 - 36000 leaves 50400 seconds to wait. An overdue check
    // gives 0 and runs at once. A last check in the future, after the clock was set back, would
    // give more than a day and is cut to 86400.
    const qint64 wait = std::clamp<qint64>(secondsBetweenChecks - elapsed, 0, secondsBetweenChecks);
    m_nextCheck = m_options.scheduler->after(double(wait), [this] {
        m_nextCheck = {};
        checkInBackground();
    });
}

void SoftwareUpdater::resetUpdateCycleAfterShortDelay()
{
    if (!m_started)
        return;
    // Each call restarts the one-second delay, so several calls in quick succession lead to a
    // single new schedule, one second after the last of them.
    m_options.scheduler->cancel(m_cycleReset);
    m_cycleReset = m_options.scheduler->after(1.0, [this] {
        m_cycleReset = {};
        scheduleNextCheck();
    });
}

std::expected<void, QString> SoftwareUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    auto stored = m_options.defaults->set(QString::fromLatin1(checksKey), on);
    // The flag changes even when storing failed, and before scheduleNextCheck reads it: switching
    // off cancels the planned check, switching on plans one.
    m_checks = on;
    scheduleNextCheck();
    return stored;
}

std::expected<void, QString> SoftwareUpdater::setAutomaticallyDownloadsUpdates(bool on)
{
    auto stored = m_options.defaults->set(QString::fromLatin1(downloadsKey), on);
    m_downloads = on;
    return stored;
}

void SoftwareUpdater::checkForUpdates() { beginCheck(true); }

void SoftwareUpdater::checkInBackground() { beginCheck(false); }

// The way out of a session: a path that ends without calling this leaves m_inProgress set, and no
// further check can start. Without a message the session ends silently.
void SoftwareUpdater::finishSession(const std::optional<QString> &message)
{
    m_inProgress = false;
    m_canCheck = m_started;
    if (message) {
        note(*message);
        // A background check that fails is only logged: the next one comes a day later.
        if (m_tellsUser && m_options.interface.inform)
            m_options.interface.inform(*message);
    }
    // Must come after m_inProgress is cleared, or the schedule would stay empty.
    scheduleNextCheck();
}

namespace {

// Keeps why a reply was refused, for replyFailure.
void refuse(QNetworkReply *reply, const UpdateError &why) { reply->setProperty("refusal", QVariant::fromValue(why)); }

} // namespace

// Starts a GET whose redirects and size are checked as they arrive. The limit is applied here only
// to the stated Content-Length, which a server may omit, so onData has to count the received bytes
// itself. The caller connects to finished and deletes the reply.
QNetworkReply *SoftwareUpdater::get(const QUrl &url, qint64 limit, std::function<void(QNetworkReply *)> onData)
{
    QNetworkRequest request(url);
    // With this policy Qt holds a redirect until redirectAllowed is emitted, so the handler below
    // decides about each target before it is requested.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(static_cast<int>(m_options.transferTimeout.count()));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    auto authorities = QSslConfiguration::systemCaCertificates();
    authorities.append(m_options.extraCaCertificates);
    tls.setCaCertificates(authorities);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        if (isSecureUrl(target)) {
            emit reply->redirectAllowed();
        } else {
            // The reason is stored before the abort because abort() emits finished, whose handler
            // looks for it.
            refuse(reply, UpdateError::of(UpdateError::Kind::redirectLeftHttps));
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit) {
            refuse(reply, UpdateError::of(UpdateError::Kind::answerTooLarge));
            reply->abort();
        }
    });
    connect(reply, &QIODevice::readyRead, reply, [reply, onData] { onData(reply); });
    m_reply = reply;
    return reply;
}

namespace {

// Why a finished reply failed, or nothing when it succeeded.
std::optional<UpdateError> replyFailure(QNetworkReply *reply)
{
    // Asked first: a refused reply was also aborted, and its own error would only say that the
    // operation was cancelled.
    if (const QVariant refusal = reply->property("refusal"); refusal.isValid())
        return refusal.value<UpdateError>();
    if (reply->error() != QNetworkReply::NoError)
        return UpdateError::network(reply->errorString());
    // This is the status after any redirects. Other success codes, such as 204 or 206, count as
    // failures too, since only 200 promises the whole file.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        return UpdateError::serverAnswered(status);
    return std::nullopt;
}

} // namespace

void SoftwareUpdater::beginCheck(bool userInitiated)
{
    if (!m_started || m_inProgress.value())
        return;
    // Set before the request starts, so a check asked for meanwhile returns above. The check time
    // is stored at the start as well, so a failed check also counts and is not repeated at once.
    m_inProgress = true;
    m_canCheck = false;
    m_tellsUser = userInitiated;
    const QDateTime now = m_options.now();
    // Not stored (the domain logs why), the time is kept here: the schedule of this run goes by it.
    if (!m_options.defaults->set(QString::fromLatin1(lastCheckKey), now))
        m_unsavedLastCheck = now;
    // Shared by the two handlers below, which run after this function has returned.
    auto body = std::make_shared<QByteArray>();
    QNetworkReply *reply = get(QUrl(m_options.setup.feedUrl), maximumAppcastBytes, [body](QNetworkReply *r) {
        body->append(r->readAll());
        if (body->size() > maximumAppcastBytes) {
            refuse(r, UpdateError::of(UpdateError::Kind::feedTooLarge));
            r->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, userInitiated] {
        reply->deleteLater();
        // Takes what no readyRead handler has fetched yet.
        body->append(reply->readAll());
        if (const auto failure = replyFailure(reply)) {
            finishSession(QStringLiteral("The update check failed: %1").arg(failure->description()));
            return;
        }
        appcastArrived(*body, userInitiated);
    });
}

void SoftwareUpdater::appcastArrived(const QByteArray &feed, bool userInitiated)
{
    const auto items = parseAppcast(feed);
    if (!items) {
        finishSession(QStringLiteral("The update check failed: %1").arg(items.error().description()));
        return;
    }
    auto *delegate = m_options.setup.delegate;
    const auto best = delegate->bestValidUpdate(itemsOnChannels(*items, delegate->allowedChannels()));
    const QString installed =
        m_options.setup.versionDisplay ? m_options.setup.versionDisplay->formatInstalledVersion() : QString();
    // The delegate's choice is offered only when its build is strictly newer than the installed
    // one; an equal build, or a pre-release such as 2.0b1 against an installed 2.0, ends as up to
    // date.
    if (!best
        || compareVersions(best->buildVersion,
                           m_options.setup.versionDisplay ? m_options.setup.versionDisplay->installed().build
                                                          : QString())
            != std::strong_ordering::greater) {
        finishSession(userInitiated ? std::optional<QString>(
                          QStringLiteral("You're up to date. Vorazar %1 is the newest version.").arg(installed))
                                    : std::nullopt);
        return;
    }
    // Only a background check skips the question. A check the user asked for goes on to the offer
    // even with automatic downloads on.
    if (!userInitiated && m_downloads.value()) {
        download(*best);
        return;
    }
    if (!m_options.interface.offer) {
        finishSession(std::nullopt);
        return;
    }
    QString installedText;
    const QString offerText = m_options.setup.versionDisplay
        ? m_options.setup.versionDisplay->formatUpdateVersion(*best, installedText)
        : best->displayVersion.value_or(best->buildVersion);
    QPointer<SoftwareUpdater> self(this);
    // The session stays open until the answer is called, so the interface has to call it once,
    // also when the offer is dismissed. The item is copied because the answer can come after this
    // function has returned.
    m_options.interface.offer(*best, offerText, [self, item = *best](bool accepted) {
        if (!self)
            return;
        if (accepted) {
            // From here the user waits for a result, so a failure is shown even if a background
            // check found the update.
            self->m_tellsUser = true;
            self->download(item);
        } else
            self->finishSession(std::nullopt);
    });
}

void SoftwareUpdater::download(const AppcastItem &item)
{
    const auto folder = preparedUpdatesFolder(m_options.cacheHome, m_options.bundleIdentifier);
    if (!folder) {
        finishSession(QStringLiteral("The update could not be downloaded: %1").arg(folder.error().description()));
        return;
    }
    auto created = UpdatePackageDownload::create(*folder, item.length);
    if (!created || !isSecureUrl(item.fileUrl)) {
        finishSession(
            QStringLiteral("The update could not be downloaded: %1")
                .arg((created ? UpdateError::of(UpdateError::Kind::addressNotHttps) : created.error()).description()));
        return;
    }
    m_download = std::make_unique<UpdatePackageDownload>(std::move(*created));
    // The item's stated length is the limit: for a length of 1000, a Content-Length of 1001 is
    // refused before the body is stored.
    QNetworkReply *reply = get(item.fileUrl, item.length, [this](QNetworkReply *r) {
        if (!m_download)
            return;
        if (const auto written = m_download->append(r->readAll()); !written) {
            refuse(r, written.error());
            r->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, item] {
        reply->deleteLater();
        // Takes the package out of the member, so the file is finished or discarded here and the
        // next download starts with none.
        auto package = std::move(m_download);
        if (!package) {
            finishSession(QStringLiteral("The update could not be downloaded."));
            return;
        }
        // The last bytes must be in the file before finish() checks it. After a refusal they are
        // left out, which also keeps the first reason.
        if (const auto rest = reply->readAll(); !rest.isEmpty() && !reply->property("refusal").isValid()) {
            if (const auto written = package->append(rest); !written)
                refuse(reply, written.error());
        }
        if (const auto failure = replyFailure(reply)) {
            package->discard();
            finishSession(QStringLiteral("The update could not be downloaded: %1").arg(failure->description()));
            return;
        }
        const auto path = package->finish(m_options.setup.publicKey, item.edSignature);
        if (!path) {
            finishSession(QStringLiteral("The update was refused: %1").arg(path.error().description()));
            return;
        }
        verified(item, *path);
    });
}

void SoftwareUpdater::verified(const AppcastItem &item, const QString &path)
{
    // Length and signature are kept with the path because install() checks the file against them
    // again.
    m_pending = PendingUpdate{path, item.length, item.edSignature};
    QPointer<SoftwareUpdater> self(this);
    // Installing now keeps the session open until the installer ends.
    auto installing = std::make_shared<bool>(false);
    // The delegate may call installNow during this call or keep it for later. The flag is shared
    // so that a late call still has somewhere to write.
    const bool handled = m_options.setup.delegate->handleInstallOnQuit(item, [self, path, installing] {
        if (self)
            *installing = self->install(path, [self](const std::optional<QString> &failure) {
                if (!self)
                    return;
                self->m_tellsUser = true; // the installer asked for the password
                self->finishSession(failure);
            });
    });
    // True also when install() failed its check at once: its callback has then already closed the
    // session, and closing it here would do so twice.
    if (*installing)
        return;
    if (!handled)
        note(QStringLiteral("the verified update waits for the application to quit"));
    finishSession(std::nullopt);
}

// The callback runs only when this returns true, and it may run before the return, as it does when
// the second check fails.
bool SoftwareUpdater::install(QString path, std::function<void(const std::optional<QString> &failure)> then)
{
    if (!m_pending || m_pending->path != path)
        return false;
    // Cleared before the installer starts, so another request for the same path returns false
    // instead of starting a second installer.
    const PendingUpdate pending = *std::exchange(m_pending, std::nullopt);
    // The file may have waited for days where any process of the user can write: the installer
    // gets the digest of the bytes verified now and installs only a copy that still has it.
    const auto digest = checkedUpdatePackage(path, pending.length, m_options.setup.publicKey, pending.signature);
    if (!digest) {
        QFile::remove(path);
        if (then)
            then(QStringLiteral("The update could not be installed: %1").arg(digest.error().description()));
        return true;
    }
    const QStringList argv = updateInstallerArguments(path, pending.length, *digest, m_options.runningAsRoot);
    QPointer<SoftwareUpdater> self(this);
    m_options.installer(argv, [self, argv, path, then](const std::expected<int, UpdateError> &status) {
        // Comes before the test of self, so the package is removed even if the updater is gone by
        // then, whether or not the installation succeeded.
        QFile::remove(path);
        if (!self)
            return;
        std::optional<QString> failure;
        // Two kinds of failure: the installer gave no exit status, or it ended with one other than
        // 0.
        if (!status || *status != 0) {
            failure = QStringLiteral("The update could not be installed: %1")
                          .arg((status ? updateInstallerFailure(argv, *status) : status.error()).description());
        } else {
            self->note(QStringLiteral("the update was installed"));
            if (self->m_options.relaunch)
                self->m_options.relaunch();
        }
        if (then)
            then(failure);
    });
    return true;
}

void SoftwareUpdater::installPendingAtQuit()
{
    if (!m_pending)
        return;
    // The application ends once this returns, so the installer is waited for here.
    bool ended = false;
    QEventLoop loop;
    // The callback holds ended and loop by reference, which works because this function waits
    // below until it has run.
    const bool started = install(m_pending->path, [this, &ended, &loop](const std::optional<QString> &failure) {
        if (failure)
            note(*failure);
        ended = true;
        loop.quit();
    });
    // quit() has no effect on a loop that is not running yet. If the callback has already run,
    // exec() would wait for a quit that never comes.
    if (started && !ended)
        loop.exec();
}

} // namespace Vorazar
