// The exported entry point of the web library (data/libweb.so).
#include "qt_web_engine.h"

extern "C" __attribute__((visibility("default"))) WebEngine* velmora_web_engine()
{
    return velmora_web::qtWebEngine();
}
