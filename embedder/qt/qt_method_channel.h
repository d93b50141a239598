#pragma once
// Method channel for application code: QVariant arguments and results over the embedder's
// messenger (standard method codec underneath).
//
// Usage (app side, e.g. a desktop service):
//
//     embedder::QtMethodChannel channel(host->messenger(), "velmora/window_fullscreen");
//
//     // Coroutine form: one reply, always.
//     const embedder::MethodResult r =
//         co_await channel.invoke("setFullscreen", QVariantMap{{"enabled", true}});
//     if (r.isError()) qWarning() << r.errorCode << r.errorMessage;   // e.g. "bad_args"
//     bool full = (co_await channel.invoke("isFullscreen")).value.toBool();
//
//     // Callback form.
//     channel.invoke("isFullscreen", {}, [](const embedder::MethodResult& r) { ... });
//
//     // Events from the runner ("fullscreenChanged", "toggleFullscreenRequested", ...):
//     channel.setMethodCallHandler([](const QString& method, const QVariant& args) {
//         if (method == u"fullscreenChanged") { bool on = args.toMap().value("isFullscreen").toBool(); }
//         return embedder::MethodResult::success();   // or MethodResult::notImplemented()
//     });
//
// Arguments and results convert as in qvariant_adapter.h: integers that fit travel as int32,
// larger ones as int64 (so an opaque ARGB colour passed as qint64/uint travels as int64); maps
// are QVariantMap with string keys. The callback and the coroutine resume on the Qt event loop;
// the call may outlive the channel object (a temporary channel is fine: it holds nothing of it,
// and only a channel that installed a handler removes that handler when it goes). A call still
// pending when the runner's messenger is destroyed is never answered.
#include <QString>
#include <QVariant>
#include <QCoroTask>
#include <functional>
#include <memory>

#include "embedder/binary_messenger.h"
#include "embedder/method_channel.h"

namespace embedder {

// One reply to a call, in Qt types.
struct MethodResult {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QVariant value;          // result on success
    QString errorCode;       // on error, e.g. "bad_args"
    QString errorMessage;
    QVariant errorDetails;

    static MethodResult success(const QVariant& value = {});
    static MethodResult error(const QString& code, const QString& message = {},
                              const QVariant& details = {});
    static MethodResult notImplemented() { return {}; }

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }

    static MethodResult fromResponse(const MethodResponse& response);
    MethodResponse toResponse() const;
};

class QtMethodChannel {
public:
    using Callback = std::function<void(const MethodResult& result)>;
    // Synchronous handler: returns the reply for one incoming call.
    using Handler = std::function<MethodResult(const QString& method, const QVariant& arguments)>;

    QtMethodChannel(BinaryMessenger& messenger, const QString& name);
    ~QtMethodChannel();
    QtMethodChannel(const QtMethodChannel&) = delete;
    QtMethodChannel& operator=(const QtMethodChannel&) = delete;

    QString name() const;

    // Error code of a call the messenger dropped without a reply (see invoke).
    static constexpr const char* kNoReplyCode = "no_reply";

    // Resolves with the one reply of the call, or with the error kNoReplyCode when the messenger
    // drops the call unanswered (its other end went away): the task always ends.
    QCoro::Task<MethodResult> invoke(QString method, QVariant arguments = {});
    // Callback form; `callback` may be empty (fire and forget).
    void invoke(const QString& method, const QVariant& arguments, Callback callback);

    // Installs (or, when empty, removes) the handler of calls arriving from the runner.
    void setMethodCallHandler(Handler handler);

private:
    std::unique_ptr<MethodChannel> channel_;
};

} // namespace embedder
