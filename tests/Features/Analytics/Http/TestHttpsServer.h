/*
 * Plays the server side of an HTTPS exchange, on a loopback port that the system picks. The bytes
 * of a connection collect in a buffer until a whole request has arrived. The request is then
 * recorded and given to the handler, whose Answer decides whether the reply goes out at once, byte
 * by byte, later through releaseHeld(), or not at all. All of this happens in slots without locks,
 * so the owning thread must run its event loop before anything is accepted or answered.
 */
#pragma once

#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace Vorazar {

// A small HTTPS/1.1 server on 127.0.0.1 for the client's tests: it records every request and
// answers each through a handler. Lives on the test's thread.
class TestHttpsServer {
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Answer {
        int status = 200;
        QByteArray body = "{}";
        // Whole header lines, each ending in CRLF, because respond() pastes them directly before
        // the blank line.
        QByteArray extraHeaders;
        // Checked before held, so it wins when both are set.
        bool never = false; // keep the connection open and say nothing
        bool held = false; // answer only when releaseHeld() is called
        int dripMilliseconds = 0; // send the body one byte at a time, this far apart
    };
    using Handler = std::function<Answer(const Request &)>;

    // certificate: "trusted" or "untrusted", made at build time.
    explicit TestHttpsServer(const QString &certificate = QStringLiteral("trusted"))
    {
        const QString base = QStringLiteral(VORAZAR_TEST_CERTIFICATES "/") + certificate;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate::fromPath(base + QStringLiteral(".pem")).value(0));
        QFile key(base + QStringLiteral(".key"));
        key.open(QIODevice::ReadOnly);
        configuration.setPrivateKey(QSslKey(&key, QSsl::Rsa));
        // The server asks the client for no certificate; the client's own check of the server is
        // not affected.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        // QSslServer queues a socket once its TLS handshake is done, so accept() gets connections
        // that are ready for HTTP.
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost);
    }

    static QSslCertificate trustedCertificate()
    {
        return QSslCertificate::fromPath(QStringLiteral(VORAZAR_TEST_CERTIFICATES "/trusted.pem")).value(0);
    }

    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort()); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    QList<Request> requests() const { return m_requests; }
    // Compares the start of the raw target, query included: "/batch" also finds "/batch/x?y=1".
    QList<Request> requestsTo(const QByteArray &pathPrefix) const
    {
        QList<Request> found;
        for (const Request &request : m_requests) {
            if (request.target.startsWith(pathPrefix))
                found.append(request);
        }
        return found;
    }
    // Stops new connections only; sockets already accepted stay open and can still be answered.
    void close() { m_server.close(); }
    // Sends the held answers, oldest first.
    void releaseHeld()
    {
        // The list is emptied before the first reply, so an answer held meanwhile waits for the
        // next call.
        for (const auto &[socket, answer] : std::exchange(m_held, {})) {
            // Null once the client has hung up and its socket was deleted.
            if (socket)
                respond(socket, answer);
        }
    }
    int heldCount() const { return static_cast<int>(m_held.size()); }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // One buffer per connection, shared with the slot and freed together with the socket.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                Request request;
                // Splitting at the line feed leaves a carriage return on each line, which
                // trimmed() removes.
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                request.method = first.value(0);
                request.target = first.value(1);
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon > 0)
                        request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                               lines[i].mid(colon + 1).trimmed());
                }
                // Without the header this is 0, and the request ends at the blank line.
                const qsizetype length = request.headers.value("content-length").toLongLong();
                // The 4 is the blank line's CRLF pair: with end 100 and length 20, parsing waits
                // for 124 bytes.
                if (buffer->size() < end + 4 + length)
                    return;
                request.body = buffer->mid(end + 4, length);
                buffer->clear();
                // Recorded before the handler runs, so requests that are held or never answered
                // count too.
                m_requests.append(request);
                const Answer answer = m_handler ? m_handler(request) : Answer{};
                if (answer.never)
                    return;
                if (answer.held) {
                    m_held.append({QPointer<QTcpSocket>(socket), answer});
                    return;
                }
                respond(socket, answer);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    static void respond(QTcpSocket *socket, const Answer &answer)
    {
        const QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status)
            + " Answer\r\nContent-Type: application/json\r\nConnection: close\r\n"
            + "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n" + answer.extraHeaders + "\r\n";
        if (answer.dripMilliseconds <= 0) {
            socket->write(head + answer.body);
            socket->disconnectFromHost();
            return;
        }
        socket->write(head);
        auto *drip = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(drip, &QTimer::timeout, socket, [socket, drip, sent, body = answer.body] {
            // The close comes one tick after the last byte: two bytes at 50 ms leave at 50 and
            // 100, and the connection closes at 150.
            if (*sent >= body.size()) {
                drip->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        drip->start(answer.dripMilliseconds);
    }

    QSslServer m_server;
    Handler m_handler;
    QList<std::pair<QPointer<QTcpSocket>, Answer>> m_held;
    QList<Request> m_requests;
};

} // namespace Vorazar
