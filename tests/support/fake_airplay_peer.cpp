/*
 * Plays the far end of two channels on a borrowed messenger. Method calls are decoded by a
 * QtMethodChannel and recorded before they are answered. The events channel is handled as raw
 * messages, because one name carries both the incoming listen and cancel calls and the envelopes
 * pushed out by the send methods. Events go out when a test calls those methods, and connectAnswer
 * is read at the time of the call, so it must be set before it.
 */
#include "support/fake_airplay_peer.h"

#include <vector>

#include "embedder/standard_codec.h"
#include "qt/qvariant_adapter.h"

namespace testsupport {

FakeAirPlayPeer::FakeAirPlayPeer(embedder::BinaryMessenger& runnerEnd) : end_(runnerEnd)
{
    methods_ = std::make_unique<embedder::QtMethodChannel>(end_, QStringLiteral("velmora/airplay"));
    methods_->setMethodCallHandler([this](const QString& method, const QVariant& arguments) {
        calls.append({method, arguments});
        if (method != QLatin1String("connect"))
            return embedder::MethodResult::success();
        switch (connectAnswer) {
        case ConnectAnswer::yes:
            return embedder::MethodResult::success(true);
        case ConnectAnswer::no:
            return embedder::MethodResult::success(false);
        case ConnectAnswer::nothing:
            // A success without a value, so a test can tell a missing result apart from an
            // explicit false.
            return embedder::MethodResult::success();
        case ConnectAnswer::pickerUnavailable:
            return embedder::MethodResult::error(QStringLiteral("picker_unavailable"), QStringLiteral("no picker"));
        case ConnectAnswer::otherError:
            return embedder::MethodResult::error(QStringLiteral("player_failed"), QStringLiteral("broken"));
        }
        return embedder::MethodResult::success();
    });
    end_.setMessageHandler("velmora/airplay/events", [this](const uint8_t* message, size_t size, embedder::BinaryReply reply) {
        const auto call = embedder::StandardMethodCodec::decodeMethodCall(message, size);
        // A message that does not decode leaves no record, yet still gets its reply below, so the
        // sender is not left waiting.
        if (call.ok())
            eventCalls << QString::fromStdString(call.value().method);
        if (reply)
            reply(nullptr, 0);
    });
}

FakeAirPlayPeer::~FakeAirPlayPeer()
{
    // The messenger is borrowed and can outlive this object, while the handler captures this;
    // removing it stops later messages from reaching a destroyed peer.
    end_.setMessageHandler("velmora/airplay/events", nullptr);
}

QStringList FakeAirPlayPeer::methods() const
{
    QStringList out;
    for (const auto& c : calls)
        out << c.method;
    return out;
}

FakeAirPlayPeer::Call FakeAirPlayPeer::last(const QString& method) const
{
    // Searches from the newest call back, so repeated calls give the latest arguments. A method
    // that was not called gives a Call with an empty name.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->method == method)
            return *it;
    return {};
}

void FakeAirPlayPeer::sendEvent(const QVariant& value)
{
    const std::vector<uint8_t> bytes = embedder::StandardMethodCodec::encodeSuccessEnvelope(embedder::fromQVariant(value));
    end_.send("velmora/airplay/events", bytes.data(), bytes.size());
}

void FakeAirPlayPeer::sendError(const QString& code, const QString& message)
{
    const std::vector<uint8_t> bytes =
        embedder::StandardMethodCodec::encodeErrorEnvelope(code.toStdString(), message.toStdString(), {});
    end_.send("velmora/airplay/events", bytes.data(), bytes.size());
}

void FakeAirPlayPeer::sendJunk()
{
    // Bypasses the codec on purpose, so that the receiver has to cope with bytes no encoder here
    // produced.
    const uint8_t junk[] = {0x07, 0xff, 0x13};
    end_.send("velmora/airplay/events", junk, sizeof junk);
}

void FakeAirPlayPeer::sendEnd()
{
    // The end is a message with no bytes at all, not an envelope holding an empty value.
    end_.send("velmora/airplay/events", nullptr, 0);
}

} // namespace testsupport
