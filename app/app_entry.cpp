// The exported entry point of the application library.
#include <QString>
#include <QStringList>

#include "main.h"
#include "qt/engine_host.h"

extern "C" __attribute__((visibility("default"))) int velmora_app_entry(
    embedder::EngineHost* host, int argc, const char* const* argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromUtf8(argv[i]);
    return velmoraMain(host, args);
}
