#pragma once
// Event channel for application code: a stream of events from the other side of the messenger,
// in Qt types (standard method codec underneath).
//
//     embedder::QtEventChannel events(messenger, "velmora/airplay/events");
//     QObject::connect(&events, &QtEventChannel::received, ...);       // each event's value
//     QObject::connect(&events, &QtEventChannel::errorReceived, ...);  // an error event (code, message, details)
//     QObject::connect(&events, &QtEventChannel::done, ...);    // the other side ended the stream
//     events.listen();   // sends the call "listen" on the channel; "cancel" when cancelled
//
// On the wire: the application sends the method calls "listen" and "cancel" (with the given
// arguments) on the channel; the other side sends every event as a message on the same channel: a
// success envelope carries an event, an error envelope an error event, an empty message ends the
// stream. A message that does not decode is reported as an error event with the code
// "decode_error" and the stream goes on. Messages arriving while not listening are dropped.
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

#include "embedder/binary_messenger.h"
#include "qt/qt_method_channel.h"

namespace embedder {

class QtEventChannel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDecodeError = "decode_error";

    QtEventChannel(BinaryMessenger& messenger, const QString& name, QObject* parent = nullptr);
    ~QtEventChannel() override;

    QString name() const { return name_; }
    bool isListening() const { return listening_; }

    // Installs the message handler and sends "listen" (once; again only after a cancel or an end).
    void listen(const QVariant& arguments = {});
    // Removes the handler and sends "cancel".
    void cancel(const QVariant& arguments = {});

signals:
    void received(const QVariant& value);
    void errorReceived(const embedder::MethodResult& error);
    void done();

private:
    void onMessage(const uint8_t* message, size_t size);
    void stopHandling();

    BinaryMessenger& messenger_;
    QString name_;
    bool listening_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace embedder
