#pragma once
// Method channels over a BinaryMessenger, encoded with the standard method codec.
//
// Handler side: a MethodCallHandler receives each decoded call and a MethodReply, which sends
// exactly one reply: the first of success / error / notImplemented wins, later calls are ignored,
// and a reply dropped without an answer is sent as "not implemented". A call whose bytes do not
// decode is answered with the error "malformed_call" and the decoder's message.
//
// Caller side: invokeMethod sends a call; the callback receives exactly one MethodResponse. A reply
// that does not decode arrives as the error "malformed_reply".
#include <functional>
#include <memory>
#include <string>

#include "embedder/binary_messenger.h"
#include "embedder/encodable_value.h"
#include "embedder/standard_codec.h"

namespace embedder {

class MethodReply {
public:
    // `send` receives the encoded reply (empty for "not implemented") once.
    explicit MethodReply(BinaryReply send);
    MethodReply() = default;

    void success(const EncodableValue& result = {}) const;
    void error(const std::string& code, const std::string& message = {},
               const EncodableValue& details = {}) const;
    void notImplemented() const;
    void respond(const MethodResponse& response) const;
    // True once one of the above has been called on any copy.
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

using MethodCallHandler = std::function<void(const MethodCall& call, const MethodReply& reply)>;
using MethodResponseCallback = std::function<void(const MethodResponse& response)>;

// The three-way form of a response callback.
struct MethodResultCallbacks {
    std::function<void(const EncodableValue& result)> onSuccess;
    std::function<void(const std::string& code, const std::string& message,
                       const EncodableValue& details)>
        onError;
    std::function<void()> onNotImplemented;

    MethodResponseCallback toCallback() const;
};

class MethodChannel {
public:
    MethodChannel(BinaryMessenger& messenger, std::string name);
    // Removes this channel's handler from the messenger.
    ~MethodChannel();
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const std::string& name() const { return name_; }

    // Sends a call; `callback` (optional) receives the response. Events that need no answer pass
    // no callback.
    void invokeMethod(const std::string& method, const EncodableValue& arguments = {},
                      MethodResponseCallback callback = nullptr) const;
    void invokeMethod(const std::string& method, const EncodableValue& arguments,
                      const MethodResultCallbacks& callbacks) const;

    // Installs (or, when empty, removes) the handler of calls arriving on this channel.
    void setMethodCallHandler(MethodCallHandler handler);

private:
    BinaryMessenger& messenger_;
    std::string name_;
    bool handlerInstalled_ = false;
};

} // namespace embedder
