#pragma once
// Dispatcher for InProcessMessengerPair that posts every delivery to the Qt event loop of the
// thread that owns the application object, so channel handlers and reply callbacks never run
// inside the sender's stack.
#include "embedder/in_process_messenger.h"

namespace embedder {

Dispatcher qtEventLoopDispatcher();

} // namespace embedder
