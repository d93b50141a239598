/*
 * Sends SOAP actions to a renderer's control URLs and returns the answer body or throws
 * DlnaRequestError. Each action builds its XML with DlnaWire and goes through request, which picks
 * the service URL and leaves the HTTP work to exchange. That function enforces a time and a size
 * limit and reports failures as values, which request turns into exceptions. Relative changes
 * start from the renderer's current value: a seek takes a position answer its caller fetched,
 * while a volume change reads the volume itself.
 */
#include "anime_description_page/providers/cast/dlna/dlna_control.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <algorithm>
#include <memory>

#include "utils/api_host_failure.h"
#include "utils/async.h"
#include "utils/clock.h"

namespace dlna_control_detail {

// Shared between the coroutine and the reply's callbacks, so a late signal still writes to live
// memory. The flags record which limit caused an abort, because the reply reports both as a
// cancelled operation.
struct ExchangeState {
    bool timedOut = false;
    bool tooLarge = false;
    Completer<void> done;
};

struct ReplyDeleter {
    // Qt does not allow a reply to be deleted inside a slot connected to its own signals, where
    // the coroutine may be resumed, so deletion is left to the event loop.
    void operator()(QNetworkReply* r) const
    {
        if (r)
            r->deleteLater();
    }
};

} // namespace dlna_control_detail

QCoro::Task<HttpOutcome> DlnaControl::exchange(QNetworkAccessManager* nam, HttpRequest request, qint64 timeoutMs,
                                               qint64 maxBytes)
{
    using namespace dlna_control_detail;
    if (!nam || !AppHttpOverrides::isNetworkUrl(request.url))
        co_return HttpOutcome::fromFailure(NetworkFailure::unsupportedUrl(request.url));
    QNetworkRequest r(request.url);
    // Redirects are not followed: a 3xx comes back as an ordinary answer, which request then
    // rejects because it is not 200.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers)
        r.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(nam->sendCustomRequest(r, request.verb, request.body));
    auto state = std::make_shared<ExchangeState>();
    QNetworkReply* raw = reply.get();
    const QPointer<QNetworkReply> alive(raw);
    QObject::connect(raw, &QNetworkReply::finished, raw, [state] { state->done.complete(); });
    // A reply deleted unfinished (its client goes with its owner) ends the exchange too: the wait
    // never outlives the reply.
    QObject::connect(raw, &QObject::destroyed, [state] { state->done.complete(); });
    // Checks the announced length as well as the bytes waiting, so an oversized answer can be
    // dropped on its headers alone. Without a Content-Length the header converts to 0 and only
    // received bytes count. The flag is set before abort because abort emits finished, and it also
    // prevents a second abort.
    auto checkSize = [state, raw, maxBytes] {
        const qint64 announced = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (!state->tooLarge && (raw->bytesAvailable() > maxBytes || announced > maxBytes)) {
            state->tooLarge = true;
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, checkSize);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, checkSize);
    ClockTimerHandle timer = Clock::instance().schedule(timeoutMs, raw, [state, raw] {
        // An exchange that has already ended must not be marked as timed out.
        if (state->done.isCompleted())
            return;
        state->timedOut = true;
        raw->abort();
    });
    // A reply that finished before the signal was connected would not emit it again, so waiting
    // for it here could hang.
    if (!raw->isFinished()) {
        auto finished = state->done.future();
        co_await std::move(finished);
    }
    timer->cancel();
    // Nothing may use raw before this test. Releasing the unique_ptr keeps its deleter from
    // calling deleteLater on a destroyed reply.
    if (!alive) {
        (void)reply.release(); // already gone with its client
        co_return HttpOutcome::fromFailure(NetworkFailure::fromReply(QNetworkReply::OperationCanceledError, request.url));
    }
    // Both limits are tested before the reply's own error, which after an abort says only that the
    // operation was cancelled.
    if (state->timedOut)
        co_return HttpOutcome::fromFailure(NetworkFailure::timeout(timeoutMs));
    if (state->tooLarge) {
        NetworkFailure f;
        f.code = QNetworkReply::OperationCanceledError;
        f.typeName = QStringLiteral("HttpException");
        f.message = QStringLiteral("HttpException: answer larger than %1 bytes").arg(maxBytes);
        co_return HttpOutcome::fromFailure(f);
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto code = raw->error();
    // Qt sets an error for statuses such as 500 too, but those still count as answers here, since
    // their body can carry the UPnP fault that request reads. A transport error or a missing
    // status is a failure.
    if (status.isValid() && (code == QNetworkReply::NoError || !NetworkFailure::isTransportError(code))) {
        HttpResponse response;
        response.statusCode = status.toInt();
        response.body = raw->readAll();
        for (const auto& pair : raw->rawHeaderPairs())
            response.headers.append(pair);
        co_return HttpOutcome::fromResponse(std::move(response));
    }
    co_return HttpOutcome::fromFailure(NetworkFailure::fromReply(code, request.url, status.isValid()));
}

DlnaControl::DlnaControl(DlnaDeviceDescription device)
    : device_(std::move(device)), nam_(AppHttpOverrides::createHttpClient())
{
}

DlnaControl::~DlnaControl()
{
    if (nam_)
        nam_->deleteLater();
}

QCoro::Task<QByteArray> DlnaControl::request(QString action, QByteArray body)
{
    const QString serviceType = DlnaWire::serviceTypeFor(action);
    // Any service other than RenderingControl is sent to the AVTransport URL.
    const bool rendering = serviceType == QLatin1String(DlnaWire::kRenderingControl);
    const QUrl url = device_.controlUrlOf(rendering ? QStringLiteral("RenderingControl") : QStringLiteral("AVTransport"));
    if (url.isEmpty())
        throw DlnaRequestError(QStringLiteral("The renderer has no %1 service").arg(serviceType));
    HttpRequest req;
    req.url = url;
    req.verb = "POST";
    req.headers = {{"Content-Type", "text/xml; charset=\"utf-8\""},
                   {"SOAPAction", DlnaWire::soapAction(serviceType, action)}};
    req.body = std::move(body);
    // No member is read after this wait; the rest works on locals.
    const HttpOutcome outcome = co_await exchange(nam_.data(), std::move(req), kRequestTimeoutMs, kMaxAnswerBytes);
    if (!outcome.answered())
        throw DlnaRequestError(outcome.failure->message);
    const HttpResponse& answer = *outcome.response;
    if (answer.statusCode == 200)
        co_return answer.body;
    // The renderer's own UPnP error text is preferred; the bare status is used only when the body
    // holds none.
    if (auto upnp = DlnaWire::upnpError(answer.body))
        throw DlnaRequestError(*upnp);
    throw DlnaRequestError(QStringLiteral("HttpException: status %1").arg(answer.statusCode));
}

QCoro::Task<void> DlnaControl::simple(QString action, QList<std::pair<QString, QString>> arguments)
{
    // UPnP expects arguments in the order the service declares them, with InstanceID first, so
    // callers pass only those that follow it.
    arguments.prepend({QStringLiteral("InstanceID"), QStringLiteral("0")});
    QByteArray body = DlnaWire::actionBody(DlnaWire::serviceTypeFor(action), action, arguments);
    co_await request(std::move(action), std::move(body));
}

QCoro::Task<void> DlnaControl::play()
{
    // This function is not a coroutine and returns at once; simple takes its arguments by value,
    // so its frame owns them while the request runs.
    return simple(QStringLiteral("Play"), {{QStringLiteral("Speed"), QStringLiteral("1")}});
}

QCoro::Task<void> DlnaControl::pause()
{
    return simple(QStringLiteral("Pause"), {});
}

QCoro::Task<void> DlnaControl::stop()
{
    return simple(QStringLiteral("Stop"), {});
}

QCoro::Task<void> DlnaControl::seek(QString target)
{
    return simple(QStringLiteral("Seek"), {{QStringLiteral("Unit"), QStringLiteral("REL_TIME")},
                                           {QStringLiteral("Target"), target}});
}

QCoro::Task<QByteArray> DlnaControl::position()
{
    const QString action = QStringLiteral("GetPositionInfo");
    QByteArray body = DlnaWire::actionBody(DlnaWire::serviceTypeFor(action), action,
                                           {{QStringLiteral("InstanceID"), QStringLiteral("0")}});
    QByteArray answer = co_await request(action, std::move(body));
    co_return answer;
}

QCoro::Task<void> DlnaControl::seekByCurrent(QByteArray positionAnswer, qint64 seconds)
{
    const DlnaPositionInfo info = DlnaWire::parsePositionInfo(positionAnswer);
    const qint64 current = DlnaWire::clockToSeconds(info.relTime).value_or(0);
    const qint64 duration = DlnaWire::clockToSeconds(info.trackDuration).value_or(0);
    // Keeps the target inside the episode: at 10 s a change of -30 gives 0, and at 3590 s of 3600
    // a change of +30 gives 3600 rather than 3620.
    qint64 target = std::max<qint64>(0, current + seconds);
    // An unknown duration (0) must not pin every relative seek to the start.
    if (duration > 0)
        target = std::min(target, duration);
    QString clock = DlnaWire::formatClock(std::chrono::seconds(target));
    co_await seek(std::move(clock));
}

QCoro::Task<int> DlnaControl::volume()
{
    const QString action = QStringLiteral("GetVolume");
    QByteArray body = DlnaWire::actionBody(DlnaWire::serviceTypeFor(action), action,
                                           {{QStringLiteral("InstanceID"), QStringLiteral("0")},
                                            {QStringLiteral("Channel"), QStringLiteral("Master")}});
    const QByteArray answer = co_await request(action, std::move(body));
    const auto text = DlnaWire::responseValue(answer, QStringLiteral("CurrentVolume"));
    // Stays false for a missing value and for text that is not a number, so both throw instead of
    // passing for a volume of 0.
    bool ok = false;
    const int v = text ? text->toInt(&ok) : 0;
    if (!ok)
        throw DlnaRequestError(QStringLiteral("The renderer gave no volume"));
    co_return v;
}

QCoro::Task<void> DlnaControl::changeVolume(int steps)
{
    // The second request runs on this object after the wait, so the caller must keep it alive;
    // DlnaCastSession does so with its local shared_ptr.
    const int current = co_await volume();
    // From 95 a change of +10 gives 100, and from 5 a change of -10 gives 0.
    const int target = std::clamp(current + steps, 0, 100);
    QList<std::pair<QString, QString>> arguments = {{QStringLiteral("Channel"), QStringLiteral("Master")},
                                                    {QStringLiteral("DesiredVolume"), QString::number(target)}};
    QString action = QStringLiteral("SetVolume");
    co_await simple(std::move(action), std::move(arguments));
}
