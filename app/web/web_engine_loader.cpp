#include "web/web_engine_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QStringList>
#include <dlfcn.h>
#include <unistd.h>

#include "utils/gl_share_context.h"

Q_LOGGING_CATEGORY(lcWebEngineLoader, "velmora.web", QtWarningMsg)

namespace web_engine_loader_detail {

WebEngine::EntryFunction g_builtIn = nullptr;
WebEngine* g_engine = nullptr;
bool g_tried = false;

// The folder of the module this code was linked into: the application library, or the program
// itself when it links the application statically.
QString ownModuleFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ownModuleFolder), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace web_engine_loader_detail

void WebEngineLoader::setBuiltInEngine(WebEngine::EntryFunction entry)
{
    web_engine_loader_detail::g_builtIn = entry;
}

void WebEngineLoader::resetForTests()
{
    web_engine_loader_detail::g_tried = web_engine_loader_detail::g_engine != nullptr;
}

bool WebEngineLoader::isLoaded()
{
    return web_engine_loader_detail::g_engine != nullptr;
}

WebEngine* WebEngineLoader::loadFrom(const QString& folder, QString* error)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(kLibraryFileName));
    if (!QFileInfo::exists(path)) {
        *error = QStringLiteral("%1 does not exist").arg(path);
        return nullptr;
    }
    // Never unloaded: the engine and its views live until exit. Destroying the QLibrary object
    // does not unload the library.
    QLibrary library(path);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    auto entry = reinterpret_cast<WebEngine::EntryFunction>(library.resolve(WebEngine::kEntryName));
    WebEngine* engine = entry ? entry() : nullptr;
    if (!engine) {
        *error = entry ? QStringLiteral("%1 gave no web engine").arg(path) : library.errorString();
        library.unload();
        return nullptr;
    }
    return engine;
}

QString WebEngineLoader::sandboxRefusal()
{
    if (geteuid() != 0)
        return {};
    // The engine's own switches for running without its sandbox, set deliberately by whoever
    // started the program (never by the program itself).
    if (qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") == QLatin1String("1")
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QLatin1String("--no-sandbox")))
        return {};
    return QStringLiteral("it does not run as root with its sandbox on, and web pages are not shown without it "
                          "(start the program as an ordinary user)");
}

WebEngine* WebEngineLoader::engine()
{
    using namespace web_engine_loader_detail;
    if (g_engine || g_tried)
        return g_engine;
    g_tried = true;
    if (const QString refusal = sandboxRefusal(); !refusal.isEmpty()) {
        qCWarning(lcWebEngineLoader).noquote() << "The web engine is not available:" << refusal;
        return nullptr;
    }
    // The engine's GL contexts share with the process's shared context: it must exist first.
    GlShareContext::ensure();
    if (g_builtIn) {
        g_engine = g_builtIn();
        return g_engine;
    }
    const QString base = ownModuleFolder();
    if (base.isEmpty()) {
        qCWarning(lcWebEngineLoader) << "The web engine is not available: the application's folder is unknown";
        return nullptr;
    }
    QStringList errors;
    for (const QString& folder : {base, QDir(base).filePath(QString::fromLatin1(kDataFolderName))}) {
        QString error;
        g_engine = loadFrom(folder, &error);
        if (g_engine)
            return g_engine;
        errors << error;
    }
    qCWarning(lcWebEngineLoader).noquote() << "The web engine is not available:" << errors.join(QStringLiteral("; "));
    return nullptr;
}
