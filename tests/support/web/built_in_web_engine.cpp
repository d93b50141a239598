// The web engine of the tests that create web engine pages (velmora_add_test's WEB, the "web"
// marker): such a test program links the application statically and the web library with it, and
// its pages with a web view use that engine instead of loading data/libweb.so. Only those programs
// link this file; every other test has no engine to load.
#include "qt_web_engine.h"
#include "web/web_engine_loader.h"

namespace built_in_web_engine_detail {

const bool g_builtInWebEngine = [] {
    WebEngineLoader::setBuiltInEngine(&velmora_web::qtWebEngine);
    return true;
}();

} // namespace built_in_web_engine_detail
