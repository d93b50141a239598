#pragma once
// The web engine of the web library: Qt WebEngine views, and the process's one persistent
// profile, created on the first view that asks for it.
#include "web/web_engine.h"

namespace velmora_web {

// The engine of the process (created on the first call, never destroyed before exit).
WebEngine* qtWebEngine();

} // namespace velmora_web
