#pragma once
// The application's link to the runner: the host's messenger (window channels) and the view that
// shows the root widget. Without a runner (tests, tools) the binding keeps a local messenger whose
// other end tests can answer through setMessengerForTests().
#include "embedder/binary_messenger.h"

class QWidget;
namespace embedder { class EngineHost; }

class EngineBinding {
public:
    // Binds the runner's host (may be nullptr for a host-less run). Idempotent for one host.
    static void ensureInitialized(embedder::EngineHost* host);
    static embedder::EngineHost* host();
    // The messenger towards the runner: the host's, the test override, or one that answers every
    // call with an empty reply (so channel calls come back "not implemented").
    static embedder::BinaryMessenger& messenger();
    static void setMessengerForTests(embedder::BinaryMessenger* messenger);
    // Shows `root` in the runner's view; without a host the widget is shown as its own window.
    static void setRootWidget(QWidget* root);
};
