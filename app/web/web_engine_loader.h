#pragma once
// Finds the web engine on first use: the engine built into the program when one was given
// (test programs link the web library statically), otherwise the web library (libweb.so) loaded
// from the folder of the application library or its "data" subfolder. Loaded once and kept until
// exit. UI thread only.
#include <QString>

#include "web/web_engine.h"

class WebEngineLoader {
public:
    static constexpr const char* kLibraryFileName = "libweb.so";
    static constexpr const char* kDataFolderName = "data";

    // The engine, loading the library on the first call; nullptr when it cannot be loaded (the
    // reason is logged once).
    static WebEngine* engine();
    // Why the engine must not start in this process, or empty. The engine's sandbox cannot run in
    // a process of the super-user, and the engine ends such a process rather than run without it;
    // unless whoever started the program switched the sandbox off themselves
    // (QTWEBENGINE_DISABLE_SANDBOX=1 or --no-sandbox in QTWEBENGINE_CHROMIUM_FLAGS), engine()
    // then gives none and web pages show their failed state instead.
    static QString sandboxRefusal();
    // Tests: forgets a refused or failed first start, so that engine() tries again (a loaded
    // engine stays).
    static void resetForTests();
    // Whether an engine has been loaded or given.
    static bool isLoaded();
    // Makes entry the engine's source instead of the library (before the first engine() call).
    static void setBuiltInEngine(WebEngine::EntryFunction entry);
    // Loads the web library of folder and asks it for its engine; nullptr with error set when
    // there is no usable library there.
    static WebEngine* loadFrom(const QString& folder, QString* error);
};
