#pragma once
#include <QStringList>

namespace embedder { class EngineHost; }

// Brings the application up inside the runner's view; returns 0 once start-up has been launched.
int velmoraMain(embedder::EngineHost* host, const QStringList& args);
