/*
 * Carries an event stream over one named messenger channel and passes each event on as a Qt
 * signal. Starting installs a message handler and then sends the listen call; each incoming
 * message is acknowledged, decoded and emitted as a value or an error. The listening flag and the
 * handler change together on start, cancel, end of stream and destruction.
 */
#include "qt/qt_event_channel.h"

#include <QMetaObject>
#include <QPointer>
#include <vector>

#include "qt/qvariant_adapter.h"
#include "embedder/standard_codec.h"

namespace embedder {

QtEventChannel::QtEventChannel(BinaryMessenger& messenger, const QString& name, QObject* parent)
    : QObject(parent), messenger_(messenger), name_(name)
{
}

QtEventChannel::~QtEventChannel()
{
    *alive_ = false;
    // Clearing the name while not listening could remove a handler that someone else installed on
    // it.
    if (listening_)
        stopHandling();
}

void QtEventChannel::listen(const QVariant& arguments)
{
    if (listening_)
        return;
    listening_ = true;
    std::weak_ptr<bool> alive = alive_;
    messenger_.setMessageHandler(name_.toStdString(), [this, alive](const uint8_t* message, size_t size, BinaryReply reply) {
        if (reply)
            reply(nullptr, 0);
        // A late delivery may find this object gone; the flag is checked before any member is
        // touched.
        if (auto a = alive.lock(); a && *a)
            onMessage(message, size);
    });
    // The handler is already in place, so an event sent in direct answer to this call is not
    // missed.
    MethodCall call{"listen", fromQVariant(arguments)};
    const std::vector<uint8_t> bytes = StandardMethodCodec::encodeMethodCall(call);
    messenger_.send(name_.toStdString(), bytes.data(), bytes.size(), nullptr);
}

void QtEventChannel::cancel(const QVariant& arguments)
{
    if (!listening_)
        return;
    stopHandling();
    MethodCall call{"cancel", fromQVariant(arguments)};
    const std::vector<uint8_t> bytes = StandardMethodCodec::encodeMethodCall(call);
    messenger_.send(name_.toStdString(), bytes.data(), bytes.size(), nullptr);
}

void QtEventChannel::stopHandling()
{
    listening_ = false;
    messenger_.setMessageHandler(name_.toStdString(), nullptr);
}

void QtEventChannel::onMessage(const uint8_t* message, size_t size)
{
    if (!listening_)
        return;
    if (size == 0) {
        // Stopping before the signal lets a slot connected to done call listen again at once.
        stopHandling();
        emit done();
        return;
    }
    const auto decoded = StandardMethodCodec::decodeResponse(message, size);
    if (!decoded.ok()) {
        emit errorReceived(MethodResult::error(QString::fromLatin1(kDecodeError), QStringLiteral("undecodable event")));
        return;
    }
    const MethodResult result = MethodResult::fromResponse(decoded.value());
    if (result.isError())
        emit errorReceived(result);
    else
        emit received(result.value);
}

} // namespace embedder
