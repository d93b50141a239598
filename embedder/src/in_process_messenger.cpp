#include "embedder/in_process_messenger.h"

#include <vector>

namespace embedder {

namespace in_process_messenger_detail {

// Sends the one reply of a message: later calls are ignored, and a reply that is dropped unanswered
// goes out empty.
struct ReplyOnce {
    BinaryReply deliver;
    bool done = false;

    void send(const uint8_t* data, size_t size)
    {
        if (done)
            return;
        done = true;
        if (deliver)
            deliver(data, size);
    }
    ~ReplyOnce()
    {
        if (!done && deliver)
            deliver(nullptr, 0);
    }
};

} // namespace in_process_messenger_detail

class InProcessMessengerPair::End final : public BinaryMessenger {
public:
    End(Shared* shared, int side) : shared_(shared), side_(side) {}
    void send(const std::string& channel, const uint8_t* message, size_t size,
              BinaryReply reply) const override;
    void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

private:
    Shared* shared_;
    int side_;
};

struct InProcessMessengerPair::Shared {
    Dispatcher dispatcher;
    std::weak_ptr<Shared> self;
    std::map<std::string, BinaryMessageHandler> handlers[2];
    End ends[2] = {End(this, 0), End(this, 1)};

    void dispatch(std::function<void()> task)
    {
        if (dispatcher)
            dispatcher(std::move(task));
        else
            task();
    }
};

void InProcessMessengerPair::End::send(const std::string& channel, const uint8_t* message,
                                       size_t size, BinaryReply reply) const
{
    std::weak_ptr<Shared> weak = shared_->self;
    const int target = 1 - side_;
    std::vector<uint8_t> bytes(message, message + (message ? size : 0));

    // The answer travels back through the dispatcher as well, so that the sender's callback never
    // runs inside the handler's own stack when deliveries are posted.
    BinaryReply toSender;
    if (reply) {
        toSender = [weak, reply = std::move(reply)](const uint8_t* data, size_t n) {
            auto shared = weak.lock();
            if (!shared)
                return;
            std::vector<uint8_t> answer(data, data + (data ? n : 0));
            shared->dispatch([weak, reply, answer = std::move(answer)] {
                if (weak.lock())
                    reply(answer.data(), answer.size());
            });
        };
    }

    shared_->dispatch([weak, target, channel, bytes = std::move(bytes),
                       toSender = std::move(toSender)]() mutable {
        auto shared = weak.lock();
        if (!shared)
            return;
        auto once = std::make_shared<in_process_messenger_detail::ReplyOnce>();
        once->deliver = std::move(toSender);
        auto it = shared->handlers[target].find(channel);
        if (it == shared->handlers[target].end() || !it->second) {
            once->send(nullptr, 0);
            return;
        }
        // A copy: the handler may replace or remove itself while it runs.
        BinaryMessageHandler handler = it->second;
        handler(bytes.data(), bytes.size(),
                [once](const uint8_t* data, size_t n) { once->send(data, n); });
    });
}

void InProcessMessengerPair::End::setMessageHandler(const std::string& channel,
                                                    BinaryMessageHandler handler)
{
    if (handler)
        shared_->handlers[side_][channel] = std::move(handler);
    else
        shared_->handlers[side_].erase(channel);
}

InProcessMessengerPair::InProcessMessengerPair(Dispatcher dispatcher)
    : shared_(std::make_shared<Shared>())
{
    shared_->dispatcher = std::move(dispatcher);
    shared_->self = shared_;
}

InProcessMessengerPair::~InProcessMessengerPair()
{
    // Handlers may hold replies of messages in flight; clearing them after the pair is gone from
    // the weak pointers' view keeps late replies from reaching anything.
    auto shared = std::move(shared_);
    shared->self.reset();
    std::map<std::string, BinaryMessageHandler> drop[2];
    drop[0].swap(shared->handlers[0]);
    drop[1].swap(shared->handlers[1]);
}

BinaryMessenger& InProcessMessengerPair::runnerEnd()
{
    return shared_->ends[0];
}

BinaryMessenger& InProcessMessengerPair::appEnd()
{
    return shared_->ends[1];
}

} // namespace embedder
