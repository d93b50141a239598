#pragma once
// Playback on one DLNA renderer.
//
// `load` sends SetAVTransportURI (built by hand, see DlnaWire) and from then on polls the position
// every 1.5 s; a start position is sought (minus 1 s) one second after the media request. `play`
// retries once after 1 s. Poll errors never propagate: a socket error (the renderer went away)
// disposes the session, any other error (a slow renderer) is skipped. The renderer plays on after
// the page closes (`keepsPlayingAfterClose`). `dispose` sends nothing, stops the timers and emits
// `ended` once; polls, timers and answers arriving afterwards touch nothing.
#include <QPointer>
#include <memory>

#include "anime_description_page/providers/cast/cast_model.h"
#include "anime_description_page/providers/cast/dlna/dlna_cast_client.h"
#include "anime_description_page/providers/cast/dlna/dlna_control.h"
#include "utils/clock.h"

class DlnaCastSession final : public CastSession {
    Q_OBJECT
public:
    static constexpr qint64 kPollPeriodMs = 1'500;
    static constexpr qint64 kStartSeekDelayMs = 1'000;
    static constexpr qint64 kStartSeekLeadMs = 1'000;
    static constexpr qint64 kPlayRetryDelayMs = 1'000;

    explicit DlnaCastSession(std::shared_ptr<const DlnaCastDevice> device);
    ~DlnaCastSession() override;

    CastDevicePtr device() const override { return device_; }
    bool keepsPlayingAfterClose() const override { return true; }
    QCoro::Task<void> load(CastMedia media) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> seekTo(Duration position) override;
    QCoro::Task<void> seekBy(Duration change) override;
    QCoro::Task<void> changeVolume(double change) override;
    QCoro::Task<void> stop() override;
    void dispose() override;

    bool isDisposed() const { return closed_; }

private:
    void schedulePoll();
    QCoro::Task<void> poll();
    QCoro::Task<void> seekSilently(Duration position);

    std::shared_ptr<const DlnaCastDevice> device_;
    std::shared_ptr<DlnaControl> control_;
    ClockTimerHandle pollTimer_;
    ClockTimerHandle startSeekTimer_;
    bool closed_ = false;
};
