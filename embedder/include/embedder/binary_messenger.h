#pragma once
// Byte transport between the runner and the application library: named channels, one handler per
// channel on each side, every message answered by at most one reply.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace embedder {

using BinaryReply = std::function<void(const uint8_t* reply, size_t size)>;
using BinaryMessageHandler =
    std::function<void(const uint8_t* message, size_t size, BinaryReply reply)>;

class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    // Sends a message to the handler on the other side; `reply` (optional) receives its answer,
    // or an empty buffer when the other side has no handler for the channel.
    virtual void send(const std::string& channel, const uint8_t* message, size_t size,
                      BinaryReply reply = nullptr) const = 0;
    // Installs (or, with an empty handler, removes) the handler for messages arriving on `channel`.
    virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

} // namespace embedder
