#pragma once
// The iOS side of the AirPlay bridge, played on the runner end of an in-process messenger pair:
// "velmora/airplay" answers every method with an empty success (recording it with its arguments)
// and "connect" with the scripted answer; "velmora/airplay/events" records "listen"/"cancel" and
// sends whatever the test pushes: events (success envelopes), channel errors, junk bytes, the end.
#include <QStringList>
#include <QVariant>
#include <memory>

#include "embedder/binary_messenger.h"
#include "qt/qt_method_channel.h"

namespace testsupport {

class FakeAirPlayPeer {
public:
    struct Call {
        QString method;
        QVariant arguments;
    };
    enum class ConnectAnswer { yes, no, nothing, pickerUnavailable, otherError };

    explicit FakeAirPlayPeer(embedder::BinaryMessenger& runnerEnd);
    ~FakeAirPlayPeer();

    ConnectAnswer connectAnswer = ConnectAnswer::yes;
    QList<Call> calls;
    QStringList eventCalls; // "listen", "cancel"

    QStringList methods() const;
    Call last(const QString& method) const;

    void sendEvent(const QVariant& value);
    void sendError(const QString& code, const QString& message);
    void sendJunk();
    void sendEnd();

private:
    embedder::BinaryMessenger& end_;
    std::unique_ptr<embedder::QtMethodChannel> methods_;
};

} // namespace testsupport
