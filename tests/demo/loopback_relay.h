#pragma once
// A TCP relay on loopback between the app and a server program, run on its own thread: every
// connection accepted on the relay's port is joined to a new connection to the server's port and
// bytes pass both ways unchanged (TLS included). Taking the relay down closes its port and cuts
// every joined connection at once, as a server that went away (new connections are refused);
// bringing it up listens again on the same port, as the server restarted.
#include <QHostAddress>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <memory>

namespace demo_test {

namespace loopback_relay_detail {

// Lives on the relay's thread.
class Worker : public QObject {
public:
    explicit Worker(quint16 targetPort) : targetPort_(targetPort) {}

    // Listens on `port` (0: a free one); the port listened on, 0 when it cannot.
    quint16 listen(quint16 port)
    {
        if (!server_) {
            server_ = new QTcpServer(this);
            connect(server_, &QTcpServer::newConnection, this, [this] { acceptPending(); });
        }
        if (!server_->isListening() && !server_->listen(QHostAddress::LocalHost, port))
            return 0;
        return server_->serverPort();
    }

    void takeDown()
    {
        if (server_)
            server_->close();
        const QList<QPointer<QTcpSocket>> sockets = sockets_;
        sockets_.clear();
        for (const QPointer<QTcpSocket>& s : sockets)
            if (s) {
                s->abort();
                s->deleteLater();
            }
    }

private:
    void acceptPending()
    {
        while (QTcpSocket* in = server_->nextPendingConnection()) {
            auto* out = new QTcpSocket(this);
            in->setParent(this);
            sockets_ << in << out;
            const auto pass = [](QTcpSocket* from, QTcpSocket* to) {
                if (to->state() == QAbstractSocket::ConnectedState && from->bytesAvailable() > 0)
                    to->write(from->readAll());
            };
            // Bytes from the app wait in its socket until the server's side is connected.
            connect(out, &QTcpSocket::connected, in, [in, out, pass] { pass(in, out); });
            connect(in, &QTcpSocket::readyRead, out, [in, out, pass] { pass(in, out); });
            connect(out, &QTcpSocket::readyRead, in, [in, out, pass] { pass(out, in); });
            // One side ending ends the other once what it sent has passed.
            const auto join = [pass](QTcpSocket* ended, QTcpSocket* other) {
                connect(ended, &QTcpSocket::disconnected, other, [ended, other, pass] {
                    pass(ended, other);
                    other->disconnectFromHost();
                });
                connect(ended, &QAbstractSocket::errorOccurred, other, [other] { other->disconnectFromHost(); });
            };
            join(in, out);
            join(out, in);
            out->connectToHost(QHostAddress::LocalHost, targetPort_);
        }
    }

    quint16 targetPort_;
    QTcpServer* server_ = nullptr;
    QList<QPointer<QTcpSocket>> sockets_;
};

} // namespace loopback_relay_detail

class LoopbackRelay {
public:
    explicit LoopbackRelay(quint16 targetPort) : worker_(new loopback_relay_detail::Worker(targetPort))
    {
        thread_.setObjectName(QStringLiteral("loopback relay"));
        worker_->moveToThread(&thread_);
        thread_.start();
        port_ = onThread([this] { return worker_->listen(0); });
    }
    ~LoopbackRelay()
    {
        takeDown();
        worker_->deleteLater(); // on its thread, as the thread ends
        thread_.quit();
        thread_.wait();
    }
    LoopbackRelay(const LoopbackRelay&) = delete;
    LoopbackRelay& operator=(const LoopbackRelay&) = delete;

    // The relay's port (0 when it could not listen).
    quint16 port() const { return port_; }
    // Closes the port and cuts every connection.
    void takeDown()
    {
        onThread([this] {
            worker_->takeDown();
            return quint16(0);
        });
    }
    // Listens again on the same port; false when the port cannot be had again.
    bool bringUp()
    {
        return onThread([this] { return worker_->listen(port_); }) == port_;
    }

private:
    template <typename F>
    quint16 onThread(F f)
    {
        quint16 result = 0;
        QMetaObject::invokeMethod(worker_, [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }

    QThread thread_;
    loopback_relay_detail::Worker* worker_;
    quint16 port_ = 0;
};

} // namespace demo_test
