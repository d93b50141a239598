#pragma once
// The application side of the iOS AirPlay bridge: the method channel "velmora/airplay" and the
// event channel "velmora/airplay/events" (standard method codec), and the events the native side
// sends. Only iOS builds talk to it (the cast state creates the AirPlay client there only).
//
// AirPlayEvent::parse turns one event value into an event: a map whose "type" is "routes",
// "status", "disconnected" or "audioOnly"; anything else (not a map, another type) gives nothing
// and is dropped. Channel errors of the event stream are dropped too. Nothing here throws.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <chrono>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "anime_description_page/providers/cast/airplay/airplay_event.h"
#include "qt/qt_method_channel.h"

namespace embedder { class QtEventChannel; }


class AirPlayChannel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kMethodChannel = "velmora/airplay";
    static constexpr const char* kEventChannel = "velmora/airplay/events";
    static constexpr const char* kPickerUnavailable = "picker_unavailable";

    // The one channel of the process, on EngineBinding's messenger (created on first use).
    static AirPlayChannel& instance();
    // Forgets the instance (tests, after switching the messenger).
    static void resetForTests();

    QCoro::Task<embedder::MethodResult> invoke(QString method, QVariant arguments = {});
    // Starts listening to the event channel (once).
    void ensureEvents();

signals:
    void airPlayEvent(const AirPlayEvent& event);

private:
    AirPlayChannel();
    embedder::QtEventChannel* events_ = nullptr;
};
