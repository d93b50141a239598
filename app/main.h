#pragma once
#include <QCoroTask>
#include <QStringList>

namespace embedder { class EngineHost; }

// The start-up sequence: brings the process-wide services up in their fixed order, then starts the
// application root. `host` may be nullptr (no runner: the root becomes its own window).
QCoro::Task<void> appMain(embedder::EngineHost* host, QStringList args);

// Sets the application's version ("<version>+<build>") to this build's unless the runner already
// has. Start-up calls it first; the client headers and analytics read it.
void ensureApplicationVersion();

// Entry of the application library: launches appMain and returns 0 at once.
int velmoraMain(embedder::EngineHost* host, const QStringList& args);
