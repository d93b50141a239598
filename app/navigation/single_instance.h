#pragma once
// One running instance per user on the desktop. The first start listens on a local socket that
// only the same user can open (a socket file in the user's private runtime folder on Linux and
// peer credentials checked on both ends; a per-user pipe with a user-only access list on
// Windows). A later start connects, hands over its command-line arguments (the deep link) and
// exits; the running instance delivers the links to DeepLinkListener and asks its window to come
// to the front.
//
// Wire format (client → server): "VELMORA-ARGS 1\n", then each argument percent-encoded on a line
// of its own, then an empty line; at most 64 KiB. The server answers "OK\n" once it took them.
#include <QObject>
#include <QPointer>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class StartResult {
        Primary,   // this process is the running instance (it listens now)
        Forwarded, // a running instance took the arguments: this process should exit
        Failed,    // no running instance took them and listening failed: run on alone
    };

    static constexpr qint64 kMaxMessageBytes = 64 * 1024;
    static constexpr int kTimeoutMs = 2000;

    // The per-user socket name of the application.
    static QString defaultServerName();

    // Forwards `arguments` to a running instance, or becomes the running instance.
    static StartResult start(const QStringList& arguments, const QString& serverName = defaultServerName());
    // The instance of this process once it listens (else null).
    static SingleInstance* current();

    // Tries to hand `arguments` to a running instance; true when it confirmed.
    static bool forward(const QStringList& arguments, const QString& serverName, int timeoutMs = kTimeoutMs);

    // Stops listening (tests).
    static void stopForTests();

    QString serverName() const;

    // Whether the process on the other end of `socket` runs as this user (Linux peer credentials;
    // elsewhere the pipe's access list already ensures it).
    static bool peerIsSameUser(const QLocalSocket& socket);

signals:
    // A later start handed over its arguments: the window should come to the front.
    void activationRequested(const QStringList& arguments);

private:
    explicit SingleInstance(QLocalServer* server);
    bool listen(const QString& name);
    void onNewConnection();

    QLocalServer* server_;
};
