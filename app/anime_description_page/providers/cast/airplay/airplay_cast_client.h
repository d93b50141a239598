#pragma once
// AirPlay casting on iOS: the system routes audio and video to an AirPlay receiver; the native
// side watches for routes, shows the route picker, plays the stream and reports over
// AirPlayChannel. One device stands for the AirPlay route as a whole ("AirPlay"); every AirPlay
// device equals every other. Route detection runs only while a device list is on screen.
//
// Session outcomes: "connect" true = playing; false or nothing = the user closed the picker
// (CastConnectionCancelled); the platform error "picker_unavailable" = CastPlaybackFailure
// "Не удалось открыть выбор устройства AirPlay" (recorded as "AirPlay::pickerUnavailable"); any
// other error propagates. A "disconnected" event ends the session; "audioOnly" puts a "Только звук"
// failure on the status stream. The session never changes the volume and does not outlive the page.
#include <QMetaObject>

#include "anime_description_page/providers/cast/airplay/airplay_channel.h"
#include "anime_description_page/providers/cast/cast_model.h"

class AirPlayCastDevice final : public CastDevice {
public:
    static constexpr const char* kName = "AirPlay";
    static constexpr const char* kAvailable = "Apple TV и телевизоры с AirPlay";
    static constexpr const char* kUnavailable = "Устройства AirPlay не найдены";

    explicit AirPlayCastDevice(bool routesAvailable) : routesAvailable_(routesAvailable) {}

    CastProtocol protocol() const override { return CastProtocol::airPlay; }
    QString name() const override { return QString::fromLatin1(kName); }
    QString description() const override;
    bool isAvailable() const override { return routesAvailable_; }
    bool supportsVolume() const override { return false; }
    bool equals(const CastDevice& other) const override;
    std::size_t hash() const override;

private:
    bool routesAvailable_;
};

class AirPlayCastClient final : public CastProtocolClient {
    Q_OBJECT
public:
    explicit AirPlayCastClient(AirPlayChannel& channel = AirPlayChannel::instance(), QObject* parent = nullptr);
    ~AirPlayCastClient() override;

    CastProtocol protocol() const override { return CastProtocol::airPlay; }
    QCoro::Task<void> startDiscovery() override;
    QCoro::Task<void> stopDiscovery() override { co_return; }
    void setDevicesListVisible(bool visible) override;
    QCoro::Task<CastSessionPtr> connect(CastDevicePtr device) override;
    void dispose() override;

    bool routesAvailable() const { return routesAvailable_; }

private:
    void emitDevices();

    QPointer<AirPlayChannel> channel_;
    QMetaObject::Connection events_;
    bool routesAvailable_ = false;
    bool listVisible_ = false;
    bool closed_ = false;
};

class AirPlayCastSession final : public CastSession {
    Q_OBJECT
public:
    static constexpr const char* kAudioOnlyTitle = "Только звук";
    static constexpr const char* kAudioOnlyMessage =
        "Это устройство принимает по AirPlay только звук. Если оно есть в списке трансляции под своим "
        "именем, выберите его там";
    static constexpr const char* kAudioOnlyAction = "Вернуть звук на iPhone";
    static constexpr const char* kPickerFailureTitle = "AirPlay";
    static constexpr const char* kPickerFailureMessage = "Не удалось открыть выбор устройства AirPlay";
    static constexpr const char* kPickerReason = "AirPlay::pickerUnavailable";

    AirPlayCastSession(CastDevicePtr device, AirPlayChannel& channel);
    ~AirPlayCastSession() override;

    CastDevicePtr device() const override { return device_; }
    bool keepsPlayingAfterClose() const override { return false; }
    QCoro::Task<void> load(CastMedia media) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> seekTo(Duration position) override;
    QCoro::Task<void> seekBy(Duration change) override;
    QCoro::Task<void> changeVolume(double) override { co_return; }
    QCoro::Task<void> stop() override;
    void dispose() override;

    bool isAudioOnly() const { return audioOnly_; }

private:
    void onEvent(const AirPlayEvent& event);
    QCoro::Task<void> call(QString method, QVariant arguments = {});

    CastDevicePtr device_;
    QPointer<AirPlayChannel> channel_;
    QMetaObject::Connection events_;
    std::optional<AirPlayEvent> lastStatus_;
    bool audioOnly_ = false;
    bool closed_ = false;
};
