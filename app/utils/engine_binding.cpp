#include "utils/engine_binding.h"

#include <QWidget>

#include "qt/engine_host.h"

namespace engine_binding_detail {

class DetachedMessenger final : public embedder::BinaryMessenger {
public:
    void send(const std::string&, const uint8_t*, size_t, embedder::BinaryReply reply) const override
    {
        if (reply)
            reply(nullptr, 0);
    }
    void setMessageHandler(const std::string&, embedder::BinaryMessageHandler) override {}
};

embedder::EngineHost* g_host = nullptr;
embedder::BinaryMessenger* g_testMessenger = nullptr;

} // namespace engine_binding_detail

void EngineBinding::ensureInitialized(embedder::EngineHost* host)
{
    if (host)
        engine_binding_detail::g_host = host;
}

embedder::EngineHost* EngineBinding::host()
{
    return engine_binding_detail::g_host;
}

embedder::BinaryMessenger& EngineBinding::messenger()
{
    using namespace engine_binding_detail;
    if (g_testMessenger)
        return *g_testMessenger;
    if (g_host)
        return g_host->messenger();
    static DetachedMessenger detached;
    return detached;
}

void EngineBinding::setMessengerForTests(embedder::BinaryMessenger* messenger)
{
    engine_binding_detail::g_testMessenger = messenger;
}

void EngineBinding::setRootWidget(QWidget* root)
{
    if (auto* h = engine_binding_detail::g_host) {
        h->setRootWidget(root);
        return;
    }
    root->resize(1280, 720);
    root->show();
}
