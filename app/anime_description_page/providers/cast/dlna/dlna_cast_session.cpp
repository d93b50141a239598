/*
 * Drives playback on one renderer through a DlnaControl and turns its position answers into status
 * signals. Loading a media starts a self-renewing poll timer; both kinds of seek add a poll of
 * their own, so the new position shows without waiting for the timer. Coroutines that touch the
 * session after a wait test a QPointer first and the closed flag second, because the session may
 * be gone by then. Their local copy of the control keeps it alive until the request ends.
 */
#include "anime_description_page/providers/cast/dlna/dlna_cast_session.h"

#include <QDebug>
#include <cmath>

#include "utils/async.h"

DlnaCastSession::DlnaCastSession(std::shared_ptr<const DlnaCastDevice> device)
    : device_(std::move(device)), control_(std::make_shared<DlnaControl>(device_->renderer()))
{
}

DlnaCastSession::~DlnaCastSession()
{
    // Destruction cancels the timers but, unlike dispose, emits no ended.
    if (pollTimer_)
        pollTimer_->cancel();
    if (startSeekTimer_)
        startSeekTimer_->cancel();
}

QCoro::Task<void> DlnaCastSession::load(CastMedia media)
{
    QPointer<DlnaCastSession> self(this);
    auto control = control_;
    QByteArray body = DlnaWire::setAvTransportUriBody(media.url, media.title);
    QString action = QStringLiteral("SetAVTransportURI");
    // A failure here reaches the caller before any timer is set, so a renderer that refused the
    // media is not polled because of this call.
    co_await control->request(std::move(action), std::move(body));
    if (!self || closed_)
        co_return;
    schedulePoll();
    if (startSeekTimer_)
        startSeekTimer_->cancel();
    if (media.startPosition) {
        // A start position of 90 s becomes a seek to 89 s.
        const Duration target = *media.startPosition - Duration(kStartSeekLeadMs);
        startSeekTimer_ = Clock::instance().schedule(kStartSeekDelayMs, this, [this, target] {
            if (!closed_)
                spawn(seekSilently(target));
        });
    }
}

QCoro::Task<void> DlnaCastSession::seekSilently(Duration position)
{
    QPointer<DlnaCastSession> self(this);
    try {
        // Spawned from a timer, with no caller to handle a failure, so the error is only logged.
        co_await seekTo(position);
    } catch (const std::exception& e) {
        qDebug().noquote() << "DLNA seek failed: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<void> DlnaCastSession::play()
{
    QPointer<DlnaCastSession> self(this);
    auto control = control_;
    try {
        co_await control->play();
        co_return;
    } catch (const std::exception& e) {
        qDebug().noquote() << "DLNA play failed, retrying: " + QString::fromUtf8(e.what());
    }
    // The retry stands after the try block because C++ forbids co_await inside a catch handler. A
    // second failure goes to the caller.
    co_await sleepFor(kPlayRetryDelayMs);
    if (!self || closed_)
        co_return;
    co_await control->play();
}

QCoro::Task<void> DlnaCastSession::pause()
{
    auto control = control_;
    co_await control->pause();
}

QCoro::Task<void> DlnaCastSession::stop()
{
    auto control = control_;
    co_await control->stop();
}

QCoro::Task<void> DlnaCastSession::seekTo(Duration position)
{
    QPointer<DlnaCastSession> self(this);
    auto control = control_;
    QString target = DlnaWire::formatClock(position);
    co_await control->seek(std::move(target));
    if (self && !closed_)
        spawn(poll());
}

QCoro::Task<void> DlnaCastSession::seekBy(Duration change)
{
    QPointer<DlnaCastSession> self(this);
    auto control = control_;
    QByteArray answer = co_await control->position();
    if (!self || closed_)
        co_return;
    // The cast drops fractions toward zero: -1500 ms becomes -1 s, and 900 ms becomes 0.
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(change).count();
    co_await control->seekByCurrent(std::move(answer), seconds);
    if (self && !closed_)
        spawn(poll());
}

QCoro::Task<void> DlnaCastSession::changeVolume(double change)
{
    auto control = control_;
    // A change of 0.1 becomes 10 steps on the control's 0 to 100 scale. Rounding matters because
    // 0.29 * 100 comes out just below 29 in floating point and would be cut to 28.
    const int steps = int(std::lround(change * 100));
    co_await control->changeVolume(steps);
}

void DlnaCastSession::schedulePoll()
{
    if (pollTimer_)
        pollTimer_->cancel();
    pollTimer_ = Clock::instance().schedule(kPollPeriodMs, this, [this] {
        if (closed_)
            return;
        // The next tick is set before the request goes out, so a slow or failed answer does not
        // stop the polling.
        schedulePoll();
        spawn(poll());
    });
}

QCoro::Task<void> DlnaCastSession::poll()
{
    if (closed_)
        co_return;
    QPointer<DlnaCastSession> self(this);
    auto control = control_;
    try {
        const QByteArray answer = co_await control->position();
        if (!self || closed_)
            co_return;
        const DlnaPositionInfo info = DlnaWire::parsePositionInfo(answer);
        CastPlaybackStatus report;
        const qint64 duration = DlnaWire::clockToSeconds(info.trackDuration).value_or(0);
        // A missing or zero duration leaves the field unset, while a missing position is reported
        // as 0.
        if (duration > 0)
            report.duration = std::chrono::seconds(duration);
        report.position = std::chrono::seconds(DlnaWire::clockToSeconds(info.relTime).value_or(0));
        emit status(report);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        qDebug().noquote() << "Error updating DLNA playback state: " + text;
        // The kind of error is known only from its message text, so the wording that DlnaControl
        // passes up decides whether the session ends.
        if (self && !closed_ && text.contains(QLatin1String("SocketException")))
            dispose();
    }
}

void DlnaCastSession::dispose()
{
    if (pollTimer_)
        pollTimer_->cancel();
    if (startSeekTimer_)
        startSeekTimer_->cancel();
    if (closed_)
        return;
    // Set before the signal, so a slot that calls dispose again returns above and ended is not
    // emitted twice.
    closed_ = true;
    emit ended();
}
