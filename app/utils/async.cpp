/*
 * Holds the one process-wide handler for errors of spawned tasks, and falls back to stderr while
 * it is empty.
 */
#include "utils/async.h"

#include <cstdio>

namespace async_detail {
SpawnErrorHandler& spawnErrorHandler()
{
    static SpawnErrorHandler handler;
    return handler;
}
} // namespace async_detail

void setSpawnErrorHandler(SpawnErrorHandler handler)
{
    async_detail::spawnErrorHandler() = std::move(handler);
}

void reportSpawnError(std::exception_ptr error)
{
    QString what = QStringLiteral("unknown exception");
    // Rethrowing gives access to the message; `error` must not be null. Types outside
    // std::exception keep the default text.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {
    }
    if (auto& handler = async_detail::spawnErrorHandler()) {
        handler(what, error);
        return;
    }
    std::fprintf(stderr, "velmora: uncaught error in background task: %s\n", qPrintable(what));
}
