/*
 * Runs casting for the player page, with at most one current session. A start resolves a stream
 * address, connects to the device or reuses its session, loads the media and sends play; status
 * signals then drive progress saving, and a stop hands the position back to the local player.
 * Session, device, status and episode are shared by these coroutines and can change at a
 * suspension point. Code that resumes therefore checks a QPointer to the provider before touching
 * members, and often compares the session too. Disposal is final: later notifications and starts
 * do nothing.
 */
#include "anime_description_page/providers/cast/cast_provider.h"

#include <QDebug>
#include <QScopeGuard>

#include "anime_description_page/providers/cast/airplay/airplay_cast_client.h"
#include "anime_description_page/providers/cast/dlna/dlna_cast_client.h"
#include "anime_description_page/providers/player/engine/platform_exception.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/services/episodes_service.h"
#include "components/dialogs/confirmation_dialog.h"
#include "components/snack_bars.h"
#include "navigation/global_navigator.h"
#include "utils/object_scope.h"
#include "utils/platform_predicates.h"
#include "utils/shared_prefs.h"
#include "utils/wake_lock.h"

namespace cast_provider_detail {

qint64 wholeSeconds(std::chrono::milliseconds d)
{
    // Integer division drops the rest, so 9999 ms counts as 9 seconds in the thresholds below.
    return d.count() / 1000;
}

QString errorText(const std::exception_ptr& error)
{
    return exceptionText(error);
}

void showError(const QString& text)
{
    GlobalNavigator::instance().showSnackBar(SnackBars::error(text));
}

const char* const kScopeName = "CastProviderScope";

} // namespace cast_provider_detail


CastProvider::CastProvider(VideoPlayerProvider* player, QObject* parent)
    : CastProvider(player, defaultClients(), parent)
{
}

CastProvider::CastProvider(VideoPlayerProvider* player, ClientList clients, QObject* parent)
    : ChangeNotifier(parent), player_(player), clients_(std::move(clients)),
      episodesService_(std::make_shared<EpisodesService>())
{
}

CastProvider::~CastProvider()
{
    dispose();
}

CastProvider::ClientList CastProvider::defaultClients()
{
    ClientList clients;
    // AirPlay exists on iOS only (first, so its row leads the list); DLNA everywhere.
    if (PlatformPredicates::isIOSAndNotWeb())
        clients.push_back(std::make_unique<AirPlayCastClient>());
    clients.push_back(std::make_unique<DlnaCastClient>());
    return clients;
}

QList<CastDevicePtr> CastProvider::devices() const
{
    // The result follows the order of clients_, not the order in which lists arrived. A protocol
    // that has not reported yet adds nothing.
    QList<CastDevicePtr> all;
    for (const auto& client : clients_) {
        auto it = devicesByProtocol_.find(client->protocol());
        if (it != devicesByProtocol_.end())
            all += it->second;
    }
    return all;
}

void CastProvider::notify()
{
    if (!isDisposed_)
        notifyListeners();
}

// ---- discovery --------------------------------------------------------------------------------

void CastProvider::startDiscoveryIfNeeded()
{
    if (clients_.empty() || discoveryStarted_ || isDisposed_)
        return;
    // The flag stays set for the provider's lifetime, so a later refreshDevices() goes straight to
    // runDiscovery() and does not connect the signals a second time.
    discoveryStarted_ = true;
    for (const auto& client : clients_) {
        const CastProtocol protocol = client->protocol();
        // Subscriptions are made before discovery runs, so a list emitted during the start is not
        // lost.
        deviceSubscriptions_.append(QObject::connect(client.get(), &CastProtocolClient::devicesChanged, this,
                                                     [this, protocol](const QList<CastDevicePtr>& list) {
                                                         if (isDisposed_)
                                                             return;
                                                         // Each report replaces the protocol's previous list,
                                                         // so a device absent from the new one disappears.
                                                         devicesByProtocol_[protocol] = list;
                                                         notify();
                                                     }));
    }
    spawn(runDiscovery());
}

QCoro::Task<void> CastProvider::refreshDevices()
{
    if (discoveryStarted_)
        co_await runDiscovery();
    else
        startDiscoveryIfNeeded();
}

QCoro::Task<void> CastProvider::runDiscovery()
{
    QPointer<CastProvider> self(this);
    isDiscovering_ = true;
    notify();
    std::vector<QCoro::Task<void>> starts;
    for (const auto& client : clients_)
        starts.push_back(startClientDiscovery(client.get()));
    for (auto& start : starts)
        co_await std::move(start);
    if (!self || isDisposed_)
        co_return;
    // A refresh cancels the stop timer of the previous run; otherwise that timer would cut the new
    // search short.
    if (discoveryStopTimer_)
        discoveryStopTimer_->cancel();
    discoveryStopTimer_ = Clock::instance().schedule(kDiscoveryStopMs, this, [this] {
        for (const auto& client : clients_)
            spawn(client->stopDiscovery());
    });
    // This marks the end of the start calls. The clients are told to stop later, when the timer
    // above fires.
    isDiscovering_ = false;
    notify();
}

// Catches whatever the client throws and logs it, so one failing protocol does not keep
// runDiscovery() from waiting for the others.
QCoro::Task<void> CastProvider::startClientDiscovery(CastProtocolClient* client)
{
    const QString protocol = castProtocolName(client->protocol());
    std::exception_ptr error;
    try {
        co_await client->startDiscovery();
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        qDebug().noquote() << "Error discovering " + protocol + " devices: " + cast_provider_detail::errorText(error);
}

void CastProvider::setDevicesListVisible(bool visible)
{
    // Counts the open lists, so closing one of two (2 to 1) still tells the clients that a list is
    // visible. An unmatched hide leaves the count at 0.
    visibleListCount_ = std::max(0, visibleListCount_ + (visible ? 1 : -1));
    for (const auto& client : clients_)
        client->setDevicesListVisible(visibleListCount_ > 0);
}

// ---- starting ---------------------------------------------------------------------------------

QCoro::Task<void> CastProvider::castCurrentPlayback(CastDevicePtr device, AnimeEpisodePtr episode,
                                                    PlayerType playerType)
{
    player_->pause(false);
    std::optional<Duration> start;
    const Duration position = player_->currentPosition();
    // Positions under kMinStartSeconds are not passed on, and the media then starts from the
    // beginning.
    if (player_->hasStarted() && cast_provider_detail::wholeSeconds(position) >= kMinStartSeconds)
        start = position;
    // Must follow the hasStarted() test above, which would otherwise fail and lose the start
    // position.
    player_->setHasStarted(false);
    const AnimeEpisodePtr current = player_->currentEpisodeOrNull();
    // The mark is set by startCasting() after a successful load, so a failed attempt still counts
    // as the first cast next time. Having no current episode counts as a first cast too.
    const bool firstCast = !(current && current->firstCastMark);
    co_await startCasting(std::move(device), std::move(episode), playerType, start, player_->currentQuality,
                          firstCast);
}

// Takes the device through source, connection, load and play, then cleans up and reports if a step
// failed. The device must not be null, because its protocol and name are read without a check.
QCoro::Task<void> CastProvider::startCasting(CastDevicePtr device, AnimeEpisodePtr episode, PlayerType playerType,
                                             std::optional<Duration> startPosition,
                                             std::optional<EpisodeQuality> quality, bool firstCast)
{
    QPointer<CastProvider> self(this);
    if (isDisposed_)
        co_return;
    // Taken before the slow steps; abortCasting(), stopCasting() and dispose() give it back.
    spawn(AppWakelockService::setEnabled(QString::fromLatin1(kWakelockOwner), true));
    episode_ = episode;
    playerType_ = playerType;
    isConnecting_ = true;
    // Without a requested quality the one from the last start is kept.
    if (quality)
        quality_ = *quality;
    notify();
    // A restart for another quality passes false, so marks already reached do not trigger their
    // saves again.
    if (firstCast)
        progressMarksReached_ = 0;
    device_ = device;
    qDebug().noquote() << QStringLiteral("Casting start: protocol=%1 device=%2 type=%3 episode=%4 quality=%5")
                              .arg(castProtocolName(device->protocol()), device->name())
                              .arg(int(playerType))
                              .arg(episode ? episode->name : QString(), episodeQualityToString(quality_));

    std::exception_ptr error;
    bool noSource = false;
    try {
        const auto source = co_await resolveSource(playerType);
        if (!self)
            co_return;
        if (!source) {
            noSource = true;
        } else {
            // The resolved source may have another quality than requested; from here on the actual
            // one is kept.
            quality_ = source->first;
            CastSessionPtr session = co_await connectTo(device);
            if (!self)
                co_return;
            const AnimeEpisodePtr current = player_->currentEpisodeOrNull();
            CastMedia media{source->second, current ? current->name : QString(), startPosition};
            co_await session->load(std::move(media));
            if (!self)
                co_return;
            // The session may have been released or replaced while loading. play() acts on
            // session_, so without this test the command could reach a different session.
            if (session_ == session)
                play();
            if (firstCast) {
                if (const AnimeEpisodePtr now = player_->currentEpisodeOrNull())
                    now->firstCastMark = true;
            }
        }
    } catch (...) {
        // Kept for later because C++ does not allow co_await inside a catch handler, and the
        // cleanup below has to wait.
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (noSource) {
        co_await abortCasting();
        if (!self)
            co_return;
        // For the internal player a missing source ends the start without a message.
        if (playerType != PlayerType::internal)
            cast_provider_detail::showError(QString::fromUtf8(kConnectError));
    } else if (error) {
        co_await abortCasting();
        if (!self)
            co_return;
        // Rethrown to sort by type: a cancelled picker stays silent, a CastPlaybackFailure shows
        // its own text, and anything else is logged and shown as the general connection error.
        try {
            std::rethrow_exception(error);
        } catch (const CastConnectionCancelled&) {
        } catch (const CastPlaybackFailure&) {
            reportPlaybackFailure(error);
        } catch (...) {
            qDebug().noquote() << "Failed to start casting: " + cast_provider_detail::errorText(error);
            cast_provider_detail::showError(QString::fromUtf8(kConnectError));
        }
    }
    isConnecting_ = false;
    notify();
}

// Gives the quality and address to cast, or nothing when the player finds no source. quality_ is
// the wish; the returned quality is the one found.
QCoro::Task<std::optional<std::pair<EpisodeQuality, QString>>> CastProvider::resolveSource(PlayerType playerType)
{
    using Result = std::optional<std::pair<EpisodeQuality, QString>>;
    QPointer<CastProvider> self(this);
    std::optional<ResolvedSource> source;
    if (playerType == PlayerType::internal) {
        source = player_->resolveInternalSource(quality_);
    } else {
        const AnimeEpisodePtr current = player_->currentEpisodeOrNull();
        // With no current episode or no links, the player is initialised first. Both awaits finish
        // before resolveKodikSource() is asked.
        if (!current || current->kodikLinks.isEmpty()) {
            co_await player_->initKodikInternal(std::nullopt, std::nullopt, false, true);
            if (!self)
                co_return Result();
        }
        co_await player_->ensureKodikLinks();
        if (!self)
            co_return Result();
        source = player_->resolveKodikSource(quality_);
    }
    if (!source)
        co_return Result();
    co_return Result(std::make_pair(source->quality, source->url));
}

QCoro::Task<CastSessionPtr> CastProvider::connectTo(CastDevicePtr device)
{
    QPointer<CastProvider> self(this);
    // The same device keeps its session, so changing quality loads new media without connecting
    // again, which on AirPlay means no new connect call.
    if (session_ && sameCastDevice(session_->device(), device)) {
        // A copy: returning the member itself would move it out.
        CastSessionPtr current = session_;
        co_return current;
    }
    // The old session is released before the new connection begins, so a failed connect leaves
    // session_ empty and abortCasting() takes its short path.
    releaseSession();
    CastProtocolClient* client = nullptr;
    for (const auto& c : clients_) {
        if (c->protocol() == device->protocol()) {
            client = c.get();
            break;
        }
    }
    // Caught in startCasting(), where it ends as the general connection error.
    if (!client)
        throw CastArgumentError(QStringLiteral("device"), QStringLiteral("No client for this protocol"));
    CastSessionPtr session = co_await client->connect(device);
    // The provider went away while connecting and will not store the session, so it is disposed of
    // here.
    if (!self || isDisposed_) {
        session->dispose();
        co_return session;
    }
    session_ = session;
    // The lambdas hold a raw pointer as an identity: a shared one would let the session's own
    // connections keep it alive. Comparing it with session_ ignores signals from a session that is
    // no longer current.
    CastSession* raw = session.get();
    statusSubscription_ = {
        QObject::connect(raw, &CastSession::status, this, [this](const CastPlaybackStatus& s) { onPlaybackStatus(s); }),
        QObject::connect(raw, &CastSession::failed, this,
                         [this, raw](std::exception_ptr e) {
                             if (session_.get() == raw && !isDisposed_)
                                 spawn(onSessionFailed(raw, e));
                         }),
        QObject::connect(raw, &CastSession::ended, this,
                         [this, raw] {
                             if (session_.get() == raw && !isDisposed_)
                                 spawn(onSessionEnded(raw));
                         }),
    };
    co_return session;
}

QCoro::Task<void> CastProvider::abortCasting()
{
    // Nothing was connected, so there is no receiver to stop; the wake lock and the chosen device
    // are all that is undone.
    if (!session_) {
        spawn(AppWakelockService::release(QString::fromLatin1(kWakelockOwner)));
        device_ = nullptr;
        co_return;
    }
    co_await stopCasting();
}

// ---- session events ---------------------------------------------------------------------------

void CastProvider::onPlaybackStatus(const CastPlaybackStatus& status)
{
    if (isDisposed_)
        return;
    status_ = status;
    notify();
    // Progress marks are shares of the duration, so they cannot be judged until the receiver knows
    // it.
    if (!status.duration)
        return;
    const double position = double(cast_provider_detail::wholeSeconds(status.position));
    const double duration = double(cast_provider_detail::wholeSeconds(*status.duration));
    // Counts the marks passed, strictly: with a mark of 0.5 and a 1200 s episode, 600 s does not
    // count and 601 s does.
    int reached = 0;
    for (double mark : kProgressMarks)
        if (position > duration * mark)
            ++reached;
    // A jump over several marks causes one save. Seeking back does not lower the stored count, so
    // passing the same mark again saves nothing.
    if (reached > progressMarksReached_) {
        progressMarksReached_ = reached;
        spawn(addLastWatched());
    }
}

QCoro::Task<void> CastProvider::onSessionFailed(CastSession*, std::exception_ptr error)
{
    QPointer<CastProvider> self(this);
    // Casting is wound down before the message appears, and after disposal nothing is shown.
    co_await stopCasting();
    if (self && !isDisposed_)
        reportPlaybackFailure(error);
}

QCoro::Task<void> CastProvider::onSessionEnded(CastSession*)
{
    co_await stopCasting();
}

void CastProvider::reportPlaybackFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CastPlaybackFailure& failure) {
        // Both parts are needed for the dialog; a failure with just one of them falls back to the
        // snack bar.
        if (failure.action && failure.actionLabel) {
            auto* dialog = new ConfirmationDialog(failure.message, failure.action, failure.title, *failure.actionLabel);
            spawn(GlobalNavigator::instance().openDialog(dialog));
        } else {
            cast_provider_detail::showError(failure.message);
        }
    } catch (...) {
        cast_provider_detail::showError(QString::fromUtf8(kInterruptedError));
    }
}

// ---- progress ---------------------------------------------------------------------------------

QCoro::Task<void> CastProvider::addLastWatched()
{
    // Saves do not queue: a call made while another is running is dropped.
    if (!SharedPrefs::instance().user() || isSavingProgress_)
        co_return;
    QPointer<CastProvider> self(this);
    isSavingProgress_ = true;
    // Cleared on every way out: an early return must not block every later save.
    auto clearBusy = qScopeGuard([self] {
        if (self)
            self->isSavingProgress_ = false;
    });
    // Positions below one whole second are not worth a save, and the service needs a duration.
    if (!device_ || !episode_ || !status_ || !status_->duration || cast_provider_detail::wholeSeconds(status_->position) <= 0)
        co_return;
    // Copied before the wait below, because stopping or releasing the session clears status_ while
    // the request is still running.
    const AnimeEpisodePtr episode = episode_;
    const Duration position = status_->position;
    const Duration duration = *status_->duration;
    // Saved progress does not move backwards: with 10 minutes stored, a cast stopped at 8 minutes
    // changes nothing.
    if (episode->status && episode->status->stopped >= position)
        co_return;
    const bool hasFinished = double(cast_provider_detail::wholeSeconds(position)) > kFinishedShare * double(cast_provider_detail::wholeSeconds(duration));
    const std::shared_ptr<EpisodesService> service = episodesService_;
    bool accepted = false;
    try {
        accepted = co_await service->addLastWatched(episode->id, hasFinished, position, duration);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Cast progress save failed: " + QString::fromUtf8(e.what());
    }
    // The local episode is updated once the service has accepted the save; a refusal or an
    // exception leaves it as it was.
    if (!self || !accepted)
        co_return;
    if (!episode->status) {
        AnimeEpisodeStatus s;
        s.hasFinished = hasFinished;
        s.stopped = position;
        s.length = duration;
        s.lastTimeVisited = Clock::instance().now();
        episode->status = s;
    } else {
        episode->status->stopped = position;
        episode->status->hasFinished = hasFinished;
    }
    // After disposal player_ is left alone, though the cast episode itself has already been
    // updated above.
    if (!isDisposed_) {
        if (const AnimeEpisodePtr current = player_->currentEpisodeOrNull())
            current->status = episode->status;
    }
    notify();
}

// ---- stopping ---------------------------------------------------------------------------------

QCoro::Task<void> CastProvider::stopCasting()
{
    QPointer<CastProvider> self(this);
    // Goes first because it reads device_, episode_ and status_, which the steps below clear. The
    // task copies what it needs before it first suspends.
    spawn(addLastWatched());
    if (!self)
        co_return;
    spawn(AppWakelockService::release(QString::fromLatin1(kWakelockOwner)));
    if (!device_)
        co_return;
    const CastDevicePtr device = device_;
    // Disconnected before stop(), so an ended or failed signal raised while stopping does not
    // start a second stop.
    for (const auto& c : statusSubscription_)
        QObject::disconnect(c);
    statusSubscription_.clear();
    const CastSessionPtr session = session_;
    pause();
    // The local player continues from where the receiver was, provided that is more than
    // kMinResumeSeconds in.
    if (status_ && cast_provider_detail::wholeSeconds(status_->position) > kMinResumeSeconds && !isDisposed_)
        spawn(player_->seekTo(status_->position));
    if (session) {
        std::exception_ptr error;
        try {
            co_await session->stop();
        } catch (...) {
            error = std::current_exception();
        }
        // A receiver that fails to stop is just logged; the local cleanup below happens either
        // way.
        if (!error)
            qDebug().noquote() << "Casting stopped on device: " + device->name();
        else
            qDebug().noquote() << "Error stopping casting: " + cast_provider_detail::errorText(error);
    }
    if (!self)
        co_return;
    // If another session took over during the wait, it must not be released by this older stop.
    if (session_ == session)
        releaseSession();
    device_ = nullptr;
    isPlaying_ = false;
    notify();
}

// Drops the current session and its last status; with no session it is harmless to call. Signals
// are disconnected first because dispose() sends ended, which would otherwise lead back into
// stopCasting().
void CastProvider::releaseSession()
{
    for (const auto& c : statusSubscription_)
        QObject::disconnect(c);
    statusSubscription_.clear();
    if (session_) {
        // Moved to a local, so session_ is already empty while dispose() runs and the object stays
        // alive until it returns.
        const CastSessionPtr session = std::move(session_);
        session_.reset();
        session->dispose();
    }
    status_.reset();
}

// ---- commands ---------------------------------------------------------------------------------

void CastProvider::play()
{
    if (session_)
        spawn(runPlaybackCommand(true));
}

void CastProvider::pause()
{
    if (session_)
        spawn(runPlaybackCommand(false));
}

// Sends play or pause and updates isPlaying_ after the receiver has answered without an error. A
// failed command is logged and leaves isPlaying_ unchanged.
QCoro::Task<void> CastProvider::runPlaybackCommand(bool play)
{
    QPointer<CastProvider> self(this);
    const CastSessionPtr session = session_;
    // Numbers the commands so that late answers can be told apart: if play is 4 and pause is 5, an
    // answer to play arriving last finds 5 here and is ignored.
    const quint64 seq = ++playbackCommandSeq_;
    std::exception_ptr error;
    try {
        auto command = play ? session->play() : session->pause();
        co_await std::move(command);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        qDebug().noquote() << QStringLiteral("Cast ") + (play ? QStringLiteral("play") : QStringLiteral("pause"))
                                  + QStringLiteral(" failed: ") + cast_provider_detail::errorText(error);
        co_return;
    }
    // An answer overtaken by a newer command, or of a session no longer current, changes nothing.
    if (isDisposed_ || session_ != session || seq != playbackCommandSeq_)
        co_return;
    isPlaying_ = play;
    notify();
}

QCoro::Task<void> CastProvider::seekTo(Duration position)
{
    if (!session_)
        co_return;
    // The copy keeps the session alive during the wait. Nothing after it touches the provider, so
    // no QPointer check is needed; seekBy() and changeVolume() work the same way.
    const CastSessionPtr session = session_;
    std::exception_ptr error;
    try {
        co_await session->seekTo(position);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        qDebug().noquote() << "Cast seekTo failed: " + cast_provider_detail::errorText(error);
}

QCoro::Task<void> CastProvider::seekBy(Duration change)
{
    if (!session_)
        co_return;
    const CastSessionPtr session = session_;
    std::exception_ptr error;
    try {
        co_await session->seekBy(change);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        qDebug().noquote() << "Cast seekBy failed: " + cast_provider_detail::errorText(error);
}

void CastProvider::volumeUp()
{
    spawn(changeVolume(kVolumeStep));
}

void CastProvider::volumeDown()
{
    spawn(changeVolume(-kVolumeStep));
}

// Serves both volume buttons, which differ in sign. An AirPlay session accepts the call and does
// nothing.
QCoro::Task<void> CastProvider::changeVolume(double change)
{
    if (!session_)
        co_return;
    const CastSessionPtr session = session_;
    std::exception_ptr error;
    try {
        co_await session->changeVolume(change);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        qDebug().noquote() << "Cast changeVolume failed: " + cast_provider_detail::errorText(error);
}

// Restarts the same episode on the same device, so connectTo() can reuse the session and just the
// media changes. Without a device, an episode and a player type there is nothing to restart.
void CastProvider::setQuality(EpisodeQuality quality)
{
    if (!device_ || !episode_ || !playerType_)
        return;
    pause();
    std::optional<Duration> start;
    // Carries the receiver's position over to the new stream; a position under kMinStartSeconds
    // starts it from the beginning.
    if (status_ && cast_provider_detail::wholeSeconds(status_->position) >= kMinStartSeconds)
        start = status_->position;
    spawn(startCasting(device_, episode_, *playerType_, start, quality, false));
}

// ---- disposal ---------------------------------------------------------------------------------

namespace cast_provider_detail {
// A free function that owns its session pointer, so the stop can finish after the provider has
// been destroyed.
QCoro::Task<void> stopOnDispose(CastSessionPtr session)
{
    std::exception_ptr error;
    try {
        co_await session->stop();
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        qDebug().noquote() << "Error stopping casting on dispose: " + errorText(error);
}
} // namespace cast_provider_detail

// Ends casting for good; a second call, such as the one from the destructor, returns at once.
// Saving and stopping are started before releaseSession(), which clears the status to be saved and
// disposes of the session to be stopped.
void CastProvider::dispose()
{
    if (isDisposed_)
        return;
    spawn(AppWakelockService::release(QString::fromLatin1(kWakelockOwner)));
    if (discoveryStopTimer_)
        discoveryStopTimer_->cancel();
    for (const auto& c : deviceSubscriptions_)
        QObject::disconnect(c);
    deviceSubscriptions_.clear();
    // An AirPlay receiver stops with the page (progress saved first); a DLNA one plays on.
    if (session_ && !session_->keepsPlayingAfterClose()) {
        spawn(addLastWatched());
        spawn(cast_provider_detail::stopOnDispose(session_));
    }
    // Set before the release and the client calls, so whatever they trigger finds the provider
    // already closed.
    isDisposed_ = true;
    releaseSession();
    for (const auto& client : clients_) {
        // A standard exception from one client must not keep the remaining ones from being
        // disposed of.
        try {
            client->dispose();
        } catch (const std::exception&) {
        }
    }
}

// ---- scope ------------------------------------------------------------------------------------

CastProviderScope::CastProviderScope(QObject* host) : QObject(host)
{
    // The same name is handed to the lookups in attach(), maybeOf() and of(), so it has to match
    // there.
    setObjectName(QLatin1String(cast_provider_detail::kScopeName));
}

CastProviderScope* CastProviderScope::attach(QObject* host, CastProvider* holder)
{
    auto* scope = object_scope::findOrCreate<CastProviderScope>(
        host, cast_provider_detail::kScopeName, [host] { return new CastProviderScope(host); });
    // Runs for a found scope as well as a new one, so attaching again replaces the provider.
    scope->setHolder(holder);
    return scope;
}

CastProvider* CastProviderScope::maybeOf(const QObject* element)
{
    return object_scope::nearestHolder<CastProviderScope>(element, cast_provider_detail::kScopeName);
}

CastProvider* CastProviderScope::of(const QObject* element)
{
    return object_scope::requiredHolder<CastProviderScope>(
        element, cast_provider_detail::kScopeName, "CastProviderScope::of", "no CastProviderScope above this element");
}

void CastProviderScope::setHolder(CastProvider* holder)
{
    // Setting the same provider again emits nothing. Otherwise the signal follows the assignment,
    // so listeners already see the new holder.
    if (holder_ == holder)
        return;
    holder_ = holder;
    emit holderChanged();
}
