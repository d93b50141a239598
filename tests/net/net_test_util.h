#pragma once
// Small helpers of the network tests: start a task without awaiting it and collect its result;
// count the threads of Qt's HTTP clients.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "support/task_runner.h"

namespace nettest {
using testsupport::Slot;
using testsupport::run;
using testsupport::start;

// Threads of this process that Qt named for a client's HTTP connections ("QNetworkAccessManager
// thread", as the kernel keeps it: 15 characters).
inline int httpThreadCount()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    int count = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QNetworkAccessM"))
            ++count;
    }
    return count;
}
} // namespace nettest
