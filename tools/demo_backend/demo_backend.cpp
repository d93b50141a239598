// The demo backend: a standalone HTTPS server on loopback that plays the service's backend with a
// made-up catalogue, so a development build has something to talk to (scripts/run starts it when
// the build names no API host).
//
//   demo_backend --override-file FILE [--state DIR] [--log]
//
// It serves the primary and the fall-back API host on two free loopback ports, with a certificate
// of a throwaway CA made for this run. Once both listen it writes FILE (mode 0600, replaced
// atomically): the two hosts, the CA certificate and the Kodik link API (the primary host, with the
// token and key it checks, made for this run), which a development build of the app reads
// when VELMORA_DEV_OVERRIDES_FILE names it. The file is removed when the server stops (SIGTERM,
// SIGINT, SIGHUP). --state keeps the token signing key and the cached episode clips (default:
// "demo" beside the bin folder of the build tree); --log prints one line per request (method,
// status, user id). The process prints "demo backend: ready" when it can be used.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "fake_backend/demo_routes.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/server_ca.h"

namespace demo_backend_detail {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[0], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP end the event loop (nothing but a write in the handler).
void quitOnSignals(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

bool writeOverrides(const QString& path, const fakeserver::FakeBackend& primary, const fakeserver::FakeBackend& fallback,
                    const fakeserver::DemoBackend& demo)
{
    const QJsonObject o{{QStringLiteral("apiPrimaryHost"), primary.host()},
                        {QStringLiteral("apiFallbackHost"), fallback.host()},
                        {QStringLiteral("kodikHost"), primary.host()},
                        {QStringLiteral("kodikToken"), demo.kodikToken()},
                        {QStringLiteral("kodikSigningKey"), demo.kodikSigningKey()},
                        {QStringLiteral("trustedRootPem"),
                         QString::fromLatin1(fakeserver::ServerCa::shared().caCertificatePem())}};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(o).toJson(QJsonDocument::Indented));
    return file.commit();
}

} // namespace demo_backend_detail

int main(int argc, char** argv)
{
    using namespace demo_backend_detail;
    // Posters are drawn with fonts, which need a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("demo_backend"));
    QTextStream out(stdout);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback demo backend for development builds"));
    parser.addHelpOption();
    const QCommandLineOption overrideOption(QStringLiteral("override-file"),
                                            QStringLiteral("Where to write the hosts and the CA for the app."),
                                            QStringLiteral("file"));
    const QCommandLineOption stateOption(QStringLiteral("state"),
                                         QStringLiteral("Folder for the token key and the episode clips."),
                                         QStringLiteral("folder"));
    const QCommandLineOption logOption(QStringLiteral("log"), QStringLiteral("Print one line per request."));
    parser.addOptions({overrideOption, stateOption, logOption});
    parser.process(app);
    if (!parser.isSet(overrideOption)) {
        out << "demo backend: --override-file is required\n";
        return 2;
    }
    const QString overridePath = QDir::current().absoluteFilePath(parser.value(overrideOption));
    const QString state = parser.isSet(stateOption)
                              ? parser.value(stateOption)
                              : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../demo"));

    fakeserver::DemoBackend demo(QDir::cleanPath(state));
    QString error;
    if (!demo.media().prepareClips(&error))
        out << "demo backend: episodes will not play: " << error << "\n";
    if (parser.isSet(logOption))
        demo.setLog([&out](const QString& line) {
            out << "demo backend: " << line << "\n";
            out.flush();
        });

    fakeserver::FakeBackend primary;
    fakeserver::FakeBackend fallback;
    demo.serveOn(primary);
    demo.serveOn(fallback);
    if (!writeOverrides(overridePath, primary, fallback, demo)) {
        out << "demo backend: cannot write " << overridePath << "\n";
        return 1;
    }
    quitOnSignals(app);
    const fakeserver::DemoAccount account = fakeserver::DemoCatalogue::seededAccount();
    const fakeserver::DemoAccount moderator = fakeserver::DemoCatalogue::moderatorAccount();
    out << "demo backend: ready on " << primary.url().toString() << " and " << fallback.url().toString()
        << "; sign in as " << account.email << " / " << account.password << ", or as the moderator "
        << moderator.email << " / " << moderator.password << "\n";
    out.flush();

    const int rc = app.exec();
    QFile::remove(overridePath);
    return rc;
}
