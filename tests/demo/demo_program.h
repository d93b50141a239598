#pragma once
// A program started by a test with its output collected as it arrives (the demo backend, velmora2),
// killed if still running when the test ends; and the start of the demo backend itself.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "support/test_env.h"

namespace demo_test {

inline constexpr int kStartTimeoutMs = 90000;
inline constexpr int kExitTimeoutMs = 30000;

struct Program {
    QProcess process;
    QString output;

    void start(const QString& program, const QStringList& args, const QProcessEnvironment& env)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyRead, [this] { output += QString::fromLocal8Bit(process.readAll()); });
        process.start(program, args);
    }
    // True when it ended normally with code 0; otherwise `why` has its code and all it wrote (a
    // sanitizer's report at exit among it).
    bool exitedCleanly(QString* why) const
    {
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return true;
        *why = QStringLiteral("exit status %1, code %2\n%3")
                   .arg(int(process.exitStatus())).arg(process.exitCode()).arg(output);
        return false;
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kExitTimeoutMs);
        }
    }
};

// Starts the demo backend (it needs no display) writing its hosts to `overridesFile`, its state
// under `stateDir`; true once it says it is ready.
inline bool startDemoBackend(Program& backend, const QString& program, const QString& overridesFile,
                             const QString& stateDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    backend.start(program,
                  {QStringLiteral("--override-file"), overridesFile, QStringLiteral("--state"), stateDir,
                   QStringLiteral("--log")},
                  env);
    return testsupport::waitUntil([&] { return backend.output.contains(QLatin1String("demo backend: ready")); },
                                  kStartTimeoutMs);
}

} // namespace demo_test
