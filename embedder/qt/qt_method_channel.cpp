/*
 * Wraps MethodChannel in Qt types, converting arguments and replies between QVariant and the
 * codec's values. The coroutine form of invoke is built on the callback form: the callback
 * finishes a shared PendingCall, which resumes the suspended caller. If the callback is destroyed
 * unanswered, ReplyGuard finishes the same call with an error, so whichever comes first decides
 * the result.
 */
#include "qt/qt_method_channel.h"

#include <coroutine>
#include <memory>
#include <utility>

#include "qt/qvariant_adapter.h"

namespace embedder {

MethodResult MethodResult::success(const QVariant& value)
{
    MethodResult r;
    r.kind = Kind::Success;
    r.value = value;
    return r;
}

MethodResult MethodResult::error(const QString& code, const QString& message,
                                 const QVariant& details)
{
    MethodResult r;
    r.kind = Kind::Error;
    r.errorCode = code;
    r.errorMessage = message;
    r.errorDetails = details;
    return r;
}

MethodResult MethodResult::fromResponse(const MethodResponse& response)
{
    switch (response.kind) {
    case MethodResponse::Kind::Success:
        return success(toQVariant(response.result));
    case MethodResponse::Kind::Error:
        return error(QString::fromStdString(response.errorCode),
                     QString::fromStdString(response.errorMessage),
                     toQVariant(response.errorDetails));
    case MethodResponse::Kind::NotImplemented:
        break;
    }
    // Reached for NotImplemented, and also for a kind outside the enum, so every path returns a
    // result.
    return notImplemented();
}

MethodResponse MethodResult::toResponse() const
{
    switch (kind) {
    case Kind::Success:
        return MethodResponse::success(fromQVariant(value));
    case Kind::Error:
        return MethodResponse::error(errorCode.toStdString(), errorMessage.toStdString(),
                                     fromQVariant(errorDetails));
    case Kind::NotImplemented:
        break;
    }
    return MethodResponse::notImplemented();
}

namespace qt_method_channel_detail {

// State of one call, shared by the reply side and the awaiting coroutine, so it lasts until both
// have let go of it.
struct PendingCall {
    bool done = false;
    MethodResult result;
    std::coroutine_handle<> waiter;

    void finish(const MethodResult& r)
    {
        // After a normal reply the guard still calls finish when the last callback copy goes; this
        // check keeps the dropped-call error from replacing the real result.
        if (done)
            return;
        // The result and the flag are set before the resume, because the coroutine reads the
        // result as soon as it runs.
        result = r;
        done = true;
        // The handle is cleared before resuming, so it cannot be resumed twice. It is null when
        // the reply came before the coroutine suspended; await_ready then sees the finished call
        // and skips the suspension.
        if (auto w = std::exchange(waiter, nullptr))
            w.resume();
    }
};

// Shared by every copy of a call's reply callback. When the messenger lets go of the callback
// without calling it (the other end went away, or the delivery was dropped at the end of the run),
// the call still ends, with an error, so its waiter is never left suspended.
struct ReplyGuard {
    std::shared_ptr<PendingCall> call;
    ~ReplyGuard()
    {
        if (call)
            call->finish(MethodResult::error(QString::fromLatin1(QtMethodChannel::kNoReplyCode),
                                             QStringLiteral("The call was dropped without a reply.")));
    }
};

struct PendingCallAwaiter {
    std::shared_ptr<PendingCall> call;
    bool await_ready() const noexcept { return call->done; }
    // There is room for one waiter, so a PendingCall serves a single co_await.
    void await_suspend(std::coroutine_handle<> h) noexcept { call->waiter = h; }
    MethodResult await_resume() const { return call->result; }
};

} // namespace qt_method_channel_detail

QtMethodChannel::QtMethodChannel(BinaryMessenger& messenger, const QString& name)
    : channel_(std::make_unique<MethodChannel>(messenger, name.toStdString()))
{
}

QtMethodChannel::~QtMethodChannel() = default;

QString QtMethodChannel::name() const
{
    return QString::fromStdString(channel_->name());
}

// The parameters are taken by value because a coroutine keeps them in its frame, where references
// to a caller's temporaries could dangle after a suspension.
QCoro::Task<MethodResult> QtMethodChannel::invoke(QString method, QVariant arguments)
{
    using namespace qt_method_channel_detail;
    auto call = std::make_shared<PendingCall>();
    auto guard = std::make_shared<ReplyGuard>(); // made in place: a guard copy would end the call
    guard->call = call;
    Callback onResult = [guard](const MethodResult& result) { guard->call->finish(result); };
    invoke(method, arguments, std::move(onResult));
    guard.reset(); // the callback's copies alone decide when the call was dropped
    PendingCallAwaiter awaiter{std::move(call)};
    co_return co_await awaiter;
}

void QtMethodChannel::invoke(const QString& method, const QVariant& arguments, Callback callback)
{
    MethodResponseCallback onResponse;
    // An empty callback stays an empty response callback; wrapped in the lambda it would look
    // callable and throw std::bad_function_call on the reply.
    if (callback) {
        onResponse = [callback = std::move(callback)](const MethodResponse& response) {
            callback(MethodResult::fromResponse(response));
        };
    }
    channel_->invokeMethod(method.toStdString(), fromQVariant(arguments), std::move(onResponse));
}

void QtMethodChannel::setMethodCallHandler(Handler handler)
{
    // Passed on as nullptr for the same reason: a lambda around an empty handler would count as
    // installed and throw on the first call.
    if (!handler) {
        channel_->setMethodCallHandler(nullptr);
        return;
    }
    channel_->setMethodCallHandler(
        [handler = std::move(handler)](const MethodCall& call, const MethodReply& reply) {
            // The handler's return value is the reply, so it must have its answer when it returns.
            // A default MethodResult answers "not implemented".
            reply.respond(handler(QString::fromStdString(call.method), toQVariant(call.arguments))
                              .toResponse());
        });
}

} // namespace embedder
