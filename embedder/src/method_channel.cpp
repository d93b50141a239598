/*
 * Carries method calls and their answers over a binary messenger, with StandardMethodCodec turning
 * both into bytes. An outgoing call is encoded and sent, and its binary reply is decoded before
 * the caller's callback sees it. An incoming call is decoded and passed to the handler with a
 * MethodReply, whose copies share one state so that a single answer goes out.
 */
#include "embedder/method_channel.h"

namespace embedder {

// Shared by the copies of a MethodReply, so a handler can keep a copy and answer after it has
// returned. The first answer wins and later ones are ignored.
struct MethodReply::State {
    BinaryReply send;
    bool answered = false;

    void deliver(const std::vector<uint8_t>& bytes)
    {
        if (answered)
            return;
        answered = true;
        if (send) {
            // Moved to a local so that the callback and whatever it captured are released once the
            // call ends. The member is reset explicitly because a moved-from std::function has an
            // unspecified value.
            auto s = std::move(send);
            send = nullptr;
            s(bytes.data(), bytes.size());
        }
    }
    ~State()
    {
        // Every call gets one reply: a handler that drops its reply answers "not implemented".
        if (!answered && send)
            send(nullptr, 0);
    }
};

MethodReply::MethodReply(BinaryReply send) : state_(std::make_shared<State>())
{
    state_->send = std::move(send);
}

void MethodReply::success(const EncodableValue& result) const
{
    if (state_)
        state_->deliver(StandardMethodCodec::encodeSuccessEnvelope(result));
}

void MethodReply::error(const std::string& code, const std::string& message,
                        const EncodableValue& details) const
{
    if (state_)
        state_->deliver(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

// Empty bytes are the wire form of "not implemented"; decodeResponse reads them back that way.
void MethodReply::notImplemented() const
{
    if (state_)
        state_->deliver({});
}

void MethodReply::respond(const MethodResponse& response) const
{
    if (state_)
        state_->deliver(StandardMethodCodec::encodeResponse(response));
}

bool MethodReply::answered() const
{
    return state_ && state_->answered;
}

// The lambda holds a copy of the callbacks, so it may outlive this object. Outcomes without a
// callback are ignored.
MethodResponseCallback MethodResultCallbacks::toCallback() const
{
    return [callbacks = *this](const MethodResponse& r) {
        switch (r.kind) {
        case MethodResponse::Kind::Success:
            if (callbacks.onSuccess)
                callbacks.onSuccess(r.result);
            break;
        case MethodResponse::Kind::Error:
            if (callbacks.onError)
                callbacks.onError(r.errorCode, r.errorMessage, r.errorDetails);
            break;
        case MethodResponse::Kind::NotImplemented:
            if (callbacks.onNotImplemented)
                callbacks.onNotImplemented();
            break;
        }
    };
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name))
{
}

// A channel that only sends leaves alone a handler that another channel installed under the same
// name.
MethodChannel::~MethodChannel()
{
    if (handlerInstalled_)
        messenger_.setMessageHandler(name_, nullptr);
}

// Without a callback the messenger gets an empty reply function. An answer that can't be decoded
// still reaches the callback, as a "malformed_reply" error.
void MethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                 MethodResponseCallback callback) const
{
    const auto bytes = StandardMethodCodec::encodeMethodCall(MethodCall{method, arguments});
    BinaryReply reply;
    if (callback) {
        reply = [callback = std::move(callback)](const uint8_t* data, size_t size) {
            auto decoded = StandardMethodCodec::decodeResponse(data, size);
            if (decoded)
                callback(decoded.value());
            else
                callback(MethodResponse::error("malformed_reply", decoded.error()));
        };
    }
    messenger_.send(name_, bytes.data(), bytes.size(), std::move(reply));
}

void MethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                 const MethodResultCallbacks& callbacks) const
{
    invokeMethod(method, arguments, callbacks.toCallback());
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    if (!handler) {
        messenger_.setMessageHandler(name_, nullptr);
        handlerInstalled_ = false;
        return;
    }
    messenger_.setMessageHandler(
        name_, [handler = std::move(handler)](const uint8_t* data, size_t size, BinaryReply send) {
            // Created before decoding so that a malformed call is answered too. If the handler
            // returns without answering or keeping a copy, the state's destructor sends the empty
            // reply.
            MethodReply reply(std::move(send));
            auto call = StandardMethodCodec::decodeMethodCall(data, size);
            if (!call) {
                reply.error("malformed_call", call.error());
                return;
            }
            handler(call.value(), reply);
        });
    handlerInstalled_ = true;
}

} // namespace embedder
