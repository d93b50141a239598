/*
 * Records what a player sends over the bridge and answers it from script fields that are read when
 * each call arrives, so a test can change them between calls. A view request is logged, its two
 * channel handlers are installed, and only then is its id handed out through a Clock timer. Method
 * calls are logged before answer() picks the reply. Events travel the other way, pushed by the
 * test through the same messenger end.
 */
#include "support/fake_native_av_peer.h"

#include <vector>

#include "embedder/standard_codec.h"
#include "qt/qvariant_adapter.h"

namespace testsupport {

namespace fake_native_av_peer_detail {
// The one place that builds this name, so setting, clearing and sending agree; view 7 gives
// "velmora/native_av_player/events/7".
std::string eventChannel(int viewId)
{
    return "velmora/native_av_player/events/" + std::to_string(viewId);
}
} // namespace fake_native_av_peer_detail

FakeNativeAvPeer::FakeNativeAvPeer(embedder::BinaryMessenger& runnerEnd) : end_(runnerEnd) {}

FakeNativeAvPeer::~FakeNativeAvPeer()
{
    // A pending timer would otherwise still call back into whoever asked for the view.
    for (const auto& t : timers_)
        t->cancel();
    // These handlers capture `this`, while the messenger is only borrowed and may outlive the
    // peer.
    for (const auto& [id, channel] : views_)
        end_.setMessageHandler(fake_native_av_peer_detail::eventChannel(id), nullptr);
}

void FakeNativeAvPeer::createView(const QString& viewType, const std::vector<uint8_t>& creationParams,
                                  Created created)
{
    const auto decoded = embedder::StandardMessageCodec::decode(creationParams);
    // Parameters that fail to decode are recorded as an invalid QVariant, so the request itself
    // still counts.
    viewRequests.append({viewType, decoded.ok() ? embedder::toQVariant(decoded.value()) : QVariant()});
    // Tests for a set value, not for zero: a delay of 0 still goes through the timer, while
    // nullopt uses up no id and opens no channel.
    if (!createDelayMs)
        return;
    // The id is taken and the view opened before the delay runs, so the handlers are in place once
    // the caller learns the id.
    const int id = nextViewId++;
    openView(id);
    timers_.push_back(Clock::instance().schedule(*createDelayMs, nullptr, [created, id] { created(id); }));
}

void FakeNativeAvPeer::openView(int viewId)
{
    auto channel = std::make_unique<embedder::QtMethodChannel>(
        end_, QStringLiteral("velmora/native_av_player/") + QString::number(viewId));
    channel->setMethodCallHandler([this, viewId](const QString& method, const QVariant& arguments) {
        calls.append({viewId, method, arguments});
        return answer(viewId, method, arguments);
    });
    views_[viewId] = std::move(channel);
    end_.setMessageHandler(fake_native_av_peer_detail::eventChannel(viewId),
                           [this, viewId](const uint8_t* message, size_t size, embedder::BinaryReply reply) {
                               const auto call = embedder::StandardMethodCodec::decodeMethodCall(message, size);
                               if (call.ok())
                                   eventCalls << QString::fromStdString(call.value().method) + QLatin1Char(' ')
                                                     + QString::number(viewId);
                               // The reply carries no bytes, whether or not the call could be
                               // decoded.
                               if (reply)
                                   reply(nullptr, 0);
                           });
}

// The view id and arguments play no part: one script serves all views.
embedder::MethodResult FakeNativeAvPeer::answer(int, const QString& method, const QVariant&)
{
    if (method == QLatin1String("prepare") && prepareError)
        return embedder::MethodResult::error(QStringLiteral("avplayer_prepare_failed"), *prepareError,
                                             prepareErrorDetails);
    if (method == QLatin1String("isPipSupported")) {
        switch (pipAnswer) {
        case PipAnswer::yes:
            return embedder::MethodResult::success(true);
        case PipAnswer::nothing:
            return embedder::MethodResult::success();
        case PipAnswer::error:
            return embedder::MethodResult::error(QStringLiteral("pip_failed"), QStringLiteral("no pip"));
        }
    }
    if (method == QLatin1String("getState")) {
        // The scripted error wins over any stateAnswer.
        if (stateError)
            return embedder::MethodResult::error(*stateError, QStringLiteral("state unavailable"));
        return embedder::MethodResult::success(stateAnswer);
    }
    return embedder::MethodResult::success();
}

QStringList FakeNativeAvPeer::methods() const
{
    QStringList out;
    for (const auto& c : calls)
        out << c.method;
    return out;
}

// Counts over all views together.
int FakeNativeAvPeer::count(const QString& method) const
{
    return int(methods().count(method));
}

FakeNativeAvPeer::Call FakeNativeAvPeer::last(const QString& method) const
{
    // Searches from the newest call back; a method never called gives a default Call with viewId
    // 0.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->method == method)
            return *it;
    return {};
}

void FakeNativeAvPeer::sendEvent(int viewId, const QVariant& value)
{
    const std::vector<uint8_t> bytes =
        embedder::StandardMethodCodec::encodeSuccessEnvelope(embedder::fromQVariant(value));
    end_.send(fake_native_av_peer_detail::eventChannel(viewId), bytes.data(), bytes.size());
}

void FakeNativeAvPeer::sendChannelError(int viewId, const QString& code, const QString& message)
{
    const std::vector<uint8_t> bytes =
        embedder::StandardMethodCodec::encodeErrorEnvelope(code.toStdString(), message.toStdString(), {});
    end_.send(fake_native_av_peer_detail::eventChannel(viewId), bytes.data(), bytes.size());
}

void FakeNativeAvPeer::sendJunk(int viewId)
{
    // Sent raw, without the envelope encoders the other two senders use.
    const uint8_t junk[] = {0x07, 0xff, 0x13};
    end_.send(fake_native_av_peer_detail::eventChannel(viewId), junk, sizeof junk);
}

} // namespace testsupport
