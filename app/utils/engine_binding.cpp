/*
 * Keeps the process-wide link to the runner in globals: the bound host, a test messenger and the
 * change listeners. messenger() picks the test messenger first, then the host's, then a detached
 * one that answers with an empty reply. ensureInitialized() and setMessengerForTests() run the
 * listeners before they assign, so a listener that calls messenger() still gets the old one.
 */
#include "utils/engine_binding.h"

#include <QWidget>
#include <utility>
#include <vector>

#include "qt/engine_host.h"

namespace engine_binding_detail {

class DetachedMessenger final : public embedder::BinaryMessenger {
public:
    void send(const std::string&, const uint8_t*, size_t, embedder::BinaryReply reply) const override
    {
        // The reply runs inside send() itself, so a caller must be ready for it before send()
        // returns.
        if (reply)
            reply(nullptr, 0);
    }
    void setMessageHandler(const std::string&, embedder::BinaryMessageHandler) override {}
};

embedder::EngineHost* g_host = nullptr;
embedder::BinaryMessenger* g_testMessenger = nullptr;

struct Listener {
    int id = 0;
    std::function<void()> run;
};
// Never destroyed: the channels that listen are process-wide and may outlive static destruction.
std::vector<Listener>& listeners()
{
    static auto* list = new std::vector<Listener>;
    return *list;
}
int g_nextListenerId = 1;

void notifyMessengerChanging()
{
    // A copy: a listener may add or remove listeners.
    const std::vector<Listener> current = listeners();
    // A listener removed by an earlier one in the same round still runs, because the loop walks
    // the copy.
    for (const Listener& l : current)
        l.run();
}

} // namespace engine_binding_detail

void EngineBinding::ensureInitialized(embedder::EngineHost* host)
{
    using namespace engine_binding_detail;
    if (!host || host == g_host)
        return;
    // With a test messenger set, messenger() gives the same object before and after the host
    // changes, so no listener runs.
    if (!g_testMessenger)
        notifyMessengerChanging();
    g_host = host;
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
    using namespace engine_binding_detail;
    if (messenger == g_testMessenger)
        return;
    notifyMessengerChanging();
    g_testMessenger = messenger;
}

int EngineBinding::addMessengerChangeListener(std::function<void()> listener)
{
    using namespace engine_binding_detail;
    // Ids count upwards and aren't handed out again after a removal, so a stale id doesn't remove
    // a later listener.
    const int id = g_nextListenerId++;
    listeners().push_back(Listener{id, std::move(listener)});
    return id;
}

void EngineBinding::removeMessengerChangeListener(int id)
{
    auto& list = engine_binding_detail::listeners();
    std::erase_if(list, [id](const engine_binding_detail::Listener& l) { return l.id == id; });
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
