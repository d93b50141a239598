#pragma once
// Two connected messenger ends in one process: what one end sends reaches the handler installed
// for that channel on the other end. Every message gets exactly one reply: the handler's, or an
// empty reply when the other end has no handler for the channel (or drops the reply unanswered).
//
// Delivery goes through a Dispatcher. The default runs the delivery at once (the Win32 runner uses
// that: its channel handlers run inside the window procedure); the Qt side posts each delivery to
// the event loop so that a handler never runs inside the sender's stack. Deliveries still pending
// when the pair is destroyed are dropped.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "embedder/binary_messenger.h"

namespace embedder {

using Dispatcher = std::function<void(std::function<void()> task)>;

class InProcessMessengerPair {
public:
    explicit InProcessMessengerPair(Dispatcher dispatcher = nullptr);
    ~InProcessMessengerPair();
    InProcessMessengerPair(const InProcessMessengerPair&) = delete;
    InProcessMessengerPair& operator=(const InProcessMessengerPair&) = delete;

    // The runner's end (answers the window channels) and the application's end.
    BinaryMessenger& runnerEnd();
    BinaryMessenger& appEnd();

private:
    struct Shared;
    class End;
    std::shared_ptr<Shared> shared_;
};

} // namespace embedder
