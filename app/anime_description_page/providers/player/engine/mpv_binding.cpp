/*
 * Loads libmpv at run time, plays media through its client API and puts its video on screen with
 * OpenGL. mpv calls back on threads of its own; those calls are queued to the receiving object,
 * where the player turns pending events into signals and the video controller draws the next frame
 * into a framebuffer texture. The view then paints that texture from a context in the same share
 * group. The player must exist first, and the controller must be gone before the player, because
 * the render context has to be freed before its core. Each open ends an unfinished earlier one and
 * starts a new wait for readiness and for a first frame. Cores are shut down on separate threads,
 * and a shared counter lets the process wait for them.
 */
#include "anime_description_page/providers/player/engine/mpv_binding.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLTextureBlitter>
#include <QMatrix4x4>
#include <QMetaObject>
#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "anime_description_page/providers/player/engine/player_engine.h"
#include "utils/clock.h"
#include "utils/gl_share_context.h"

// Each pointer takes its type from the mpv header, so a call with wrong arguments fails at compile
// time although the library is not linked. A table returned by loadApi() has no null entry,
// because resolve() throws on a missing function.
struct MpvApi {
    decltype(&mpv_create) create = nullptr;
    decltype(&mpv_initialize) initialize = nullptr;
    decltype(&mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&mpv_set_option_string) setOptionString = nullptr;
    decltype(&mpv_set_property_string) setPropertyString = nullptr;
    decltype(&mpv_set_property) setProperty = nullptr;
    decltype(&mpv_get_property_string) getPropertyString = nullptr;
    decltype(&mpv_free) free = nullptr;
    decltype(&mpv_command) command = nullptr;
    decltype(&mpv_observe_property) observeProperty = nullptr;
    decltype(&mpv_wait_event) waitEvent = nullptr;
    decltype(&mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&mpv_request_log_messages) requestLogMessages = nullptr;
    decltype(&mpv_error_string) errorString = nullptr;
    decltype(&mpv_render_context_create) renderCreate = nullptr;
    decltype(&mpv_render_context_set_update_callback) renderSetUpdateCallback = nullptr;
    decltype(&mpv_render_context_update) renderUpdate = nullptr;
    decltype(&mpv_render_context_render) renderRender = nullptr;
    decltype(&mpv_render_context_report_swap) renderReportSwap = nullptr;
    decltype(&mpv_render_context_free) renderFree = nullptr;
};

namespace mpv_binding_detail {

// Lets isLoaded() answer without causing the load that api() would start.
std::atomic<bool> g_loaded{false};

// F is deduced from the slot, so the cast always yields the type declared in MpvApi.
template <typename F>
void resolve(QLibrary& lib, F& slot, const char* name)
{
    slot = reinterpret_cast<F>(lib.resolve(name));
    if (!slot)
        throw std::runtime_error(std::string("libmpv: missing function ") + name);
}

// Asks for major version 2 of the library. A failure is thrown to the first caller of
// MpvLibrary::api().
MpvApi loadApi()
{
    // The library stays loaded for the whole run: destroying the QLibrary object does not unload it.
    QLibrary lib(QStringLiteral("mpv"), 2);
    if (!lib.load())
        throw std::runtime_error("libmpv: cannot load the library: " + lib.errorString().toStdString());
    MpvApi a;
    resolve(lib, a.create, "mpv_create");
    resolve(lib, a.initialize, "mpv_initialize");
    resolve(lib, a.terminateDestroy, "mpv_terminate_destroy");
    resolve(lib, a.setOptionString, "mpv_set_option_string");
    resolve(lib, a.setPropertyString, "mpv_set_property_string");
    resolve(lib, a.setProperty, "mpv_set_property");
    resolve(lib, a.getPropertyString, "mpv_get_property_string");
    resolve(lib, a.free, "mpv_free");
    resolve(lib, a.command, "mpv_command");
    resolve(lib, a.observeProperty, "mpv_observe_property");
    resolve(lib, a.waitEvent, "mpv_wait_event");
    resolve(lib, a.setWakeupCallback, "mpv_set_wakeup_callback");
    resolve(lib, a.requestLogMessages, "mpv_request_log_messages");
    resolve(lib, a.errorString, "mpv_error_string");
    resolve(lib, a.renderCreate, "mpv_render_context_create");
    resolve(lib, a.renderSetUpdateCallback, "mpv_render_context_set_update_callback");
    resolve(lib, a.renderUpdate, "mpv_render_context_update");
    resolve(lib, a.renderRender, "mpv_render_context_render");
    resolve(lib, a.renderReportSwap, "mpv_render_context_report_swap");
    resolve(lib, a.renderFree, "mpv_render_context_free");
    // Set last: a missing function has already thrown by now, so the flag means a complete table.
    g_loaded = true;
    return a;
}

// Observed properties, by reply id.
enum Observed : uint64_t { kPause = 1, kTimePos, kDuration, kCacheTime, kVolume, kVideoParams, kAudioRate };

// The callbacks get a heap pointer to a weak reference of the receiver; the receiver frees it
// after mpv guaranteed no further calls (terminate / render free).
struct CallbackTarget {
    QPointer<QObject> receiver;
    std::function<void()> run;
};

// Serves both the event wake-up and the render update callback. mpv may call it from any thread
// and forbids calling its API from inside, so it does nothing but queue the work to the receiver's
// thread. Qt drops the queued call if the receiver is destroyed before it is delivered.
void wakeup(void* ctx)
{
    auto* target = static_cast<CallbackTarget*>(ctx);
    QPointer<QObject> r = target->receiver;
    if (!r)
        return;
    // The queued call carries its own copy of the function, because the target may be deleted
    // before the event loop gets to it.
    auto run = target->run;
    QMetaObject::invokeMethod(r.data(), [run] { run(); }, Qt::QueuedConnection);
}

QString errorText(int code)
{
    return QString::fromUtf8(MpvLibrary::api().errorString(code));
}

// Decides which error messages count as a failed open. A message from one of the listed modules
// always does; one from ffmpeg does only if it concerns the TCP connection. So prefix
// "ffmpeg/demuxer" with text "tcp: timed out" fails the open, while the same prefix with another
// text does not.
bool failsReady(const QString& prefix, const QString& text)
{
    static const QStringList modules = {QStringLiteral("file"), QStringLiteral("stream"), QStringLiteral("cplayer"),
                                        QStringLiteral("vd"), QStringLiteral("ad")};
    if (modules.contains(prefix))
        return true;
    return prefix.startsWith(QLatin1String("ffmpeg")) && text.startsWith(QLatin1String("tcp:"));
}

// mpv calls this to look up GL functions; ctx is the context passed in the init parameters, which
// the controller has made current at that point.
void* getProcAddress(void* ctx, const char* name)
{
    auto* context = static_cast<QOpenGLContext*>(ctx);
    return reinterpret_cast<void*>(context->getProcAddress(name));
}

} // namespace mpv_binding_detail

// The table is built once, on the first call, and concurrent first calls wait for it. If loadApi()
// throws, the static stays uninitialized and the next call tries the load again.
const MpvApi& MpvLibrary::api()
{
    static const MpvApi table = mpv_binding_detail::loadApi();
    return table;
}

bool MpvLibrary::isLoaded()
{
    return mpv_binding_detail::g_loaded;
}

// ---- MpvPlayer ------------------------------------------------------------------------------

MpvPlayer::MpvPlayer(const Configuration& config, QObject* parent) : QObject(parent)
{
    using namespace mpv_binding_detail;
    const MpvApi& a = MpvLibrary::api();
    handle_ = a.create();
    if (!handle_)
        throw std::runtime_error("mpv_create failed");
    // For the options that must be accepted. The destructor does not run when a constructor
    // throws, so the core has to be destroyed here before the exception leaves. Video starts
    // disabled through "vid"; the video controller enables it once it can receive frames.
    auto set = [&](const QString& name, const QString& value) {
        const int rc = a.setOptionString(handle_, name.toUtf8().constData(), value.toUtf8().constData());
        if (rc < 0) {
            a.terminateDestroy(handle_);
            handle_ = nullptr;
            throw std::runtime_error(QStringLiteral("mpv option %1: %2").arg(name, mpv_binding_detail::errorText(rc)).toStdString());
        }
    };
    set(QStringLiteral("vo"), config.vo);
    set(QStringLiteral("vid"), QStringLiteral("no"));
    set(QStringLiteral("demuxer-max-bytes"), QString::number(config.bufferBytes));
    set(QStringLiteral("demuxer-max-back-bytes"), QString::number(config.bufferBytes));
    // Tuning options this mpv build does not know are skipped, not fatal.
    for (const auto& [name, value] : config.options) {
        if (a.setOptionString(handle_, name.toUtf8().constData(), value.toUtf8().constData()) < 0)
            rejectedOptions_ << name;
    }
    // The options above are in place before the core starts. A failure again needs the core
    // destroyed by hand.
    if (const int rc = a.initialize(handle_); rc < 0) {
        a.terminateDestroy(handle_);
        handle_ = nullptr;
        throw std::runtime_error("mpv_initialize failed: " + mpv_binding_detail::errorText(rc).toStdString());
    }
    // Passed as a key/value map rather than one string: mpv splits that string form at commas, and
    // the joined whitelist contains them. For example, the entries "http" and "tcp" become the
    // single value "http,tcp", which stays whole in a map.
    const QList<QPair<QString, QString>> lavf = {
        {QStringLiteral("seg_max_retry"), QStringLiteral("5")},
        {QStringLiteral("strict"), QStringLiteral("experimental")},
        {QStringLiteral("allowed_extensions"), QStringLiteral("ALL")},
        {QStringLiteral("protocol_whitelist"), config.protocolWhitelist.join(',')},
    };
    setKeyValues(QStringLiteral("demuxer-lavf-o"), lavf);
    // The level has to let errors through, since handleEvent() recognizes some failed opens by
    // their log messages alone.
    a.requestLogMessages(handle_, config.logLevel.toUtf8().constData());
    // The format requested here fixes the type behind the event's data pointer, so each line must
    // agree with the cast in handleEvent() for the same id.
    a.observeProperty(handle_, kPause, "pause", MPV_FORMAT_FLAG);
    a.observeProperty(handle_, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    a.observeProperty(handle_, kDuration, "duration", MPV_FORMAT_DOUBLE);
    a.observeProperty(handle_, kCacheTime, "demuxer-cache-time", MPV_FORMAT_DOUBLE);
    a.observeProperty(handle_, kVolume, "volume", MPV_FORMAT_DOUBLE);
    a.observeProperty(handle_, kVideoParams, "video-params", MPV_FORMAT_NODE);
    a.observeProperty(handle_, kAudioRate, "audio-params/samplerate", MPV_FORMAT_INT64);
    auto* target = new CallbackTarget{this, [this] {
                                          drainQueued_ = false;
                                          drainEvents();
                                      }};
    // The int itself is not used; the shared pointer exists for its deleter, which frees the
    // target. That allows the target's lifetime to be handed to the thread that destroys the core.
    callbackGuard_ = std::shared_ptr<int>(new int(0), [target](int* p) {
        delete target;
        delete p;
    });
    a.setWakeupCallback(handle_, &wakeup, target);
    ready_.complete(); // nothing to wait for before the first open
}

namespace mpv_binding_detail {

// Cores still being destroyed on their own threads. Never freed: a late thread may still count down
// while the process ends.
struct CoreReaper {
    // Guards the count, and is held while a waiter is added, so that a core finishing at that
    // moment cannot be missed.
    std::mutex mutex;
    // Signalled when the last pending core is gone; waitForDestroyedCores() blocks on it.
    std::condition_variable idle;
    int pending = 0;
    std::vector<Completer<bool>> waiters; // UI thread only
    std::function<void()> beforeDestroy;  // tests only; guarded by `mutex`
};


CoreReaper& coreReaper()
{
    static auto* reaper = new CoreReaper;
    return *reaper;
}

// UI thread: settles the waiters once nothing is pending.
void settleWaiters()
{
    // Runs from the event loop, some time after the count reached zero.
    CoreReaper& r = coreReaper();
    {
        // Another player may have been destroyed since this call was queued. The waiters then
        // stay, and the thread that next brings the count to zero queues a new call.
        std::lock_guard lock(r.mutex);
        if (r.pending > 0)
            return;
    }
    // The list is emptied before anyone is completed, so code resumed by a completion can register
    // a new wait without changing the list being walked.
    auto waiters = std::exchange(r.waiters, {});
    for (auto& w : waiters)
        w.complete(true);
}

// Qt runs this while the application object is being destroyed. It holds up the exit for at most
// ten seconds and then lets it go on.
void waitForCoresAtExit()
{
    MpvPlayer::waitForDestroyedCores(10'000);
}

// `keepAlive` (the wake-up target) is released only after the core is gone.
void destroyCoreLater(mpv_handle* handle, std::shared_ptr<int> keepAlive)
{
    // Destroying a core blocks until its playback has shut down, which is why it gets a thread of
    // its own instead of stalling the caller.
    CoreReaper& r = coreReaper();
    {
        std::lock_guard lock(r.mutex);
        // Counted before the thread starts, so its decrement cannot come first. Two players
        // destroyed in a row take the count from 0 to 1 to 2, and only the first of them looks at
        // the registration.
        if (r.pending++ == 0 && QCoreApplication::instance()) {
            // Registered while a core is pending; the application object's end waits for them.
            static std::once_flag registered;
            std::call_once(registered, [] { qAddPostRoutine(&waitForCoresAtExit); });
        }
    }
    std::function<void()> beforeDestroy;
    {
        std::lock_guard lock(r.mutex);
        // Copied under the lock but run outside it, so a hook that blocks does not hold up other
        // users of the counter.
        beforeDestroy = r.beforeDestroy;
    }
    std::thread([handle, &r, keepAlive = std::move(keepAlive), beforeDestroy = std::move(beforeDestroy)]() mutable {
        if (beforeDestroy)
            beforeDestroy();
        MpvLibrary::api().terminateDestroy(handle);
        // The target can be freed now: once the core is destroyed, mpv makes no more wake-up
        // calls.
        keepAlive.reset();
        // Held through the notification and the queued call. A thread waiting for the count to
        // reach zero needs the same mutex, so it cannot go on, and end the application, between
        // the decrement and those two steps.
        std::lock_guard lock(r.mutex);
        if (--r.pending == 0) {
            r.idle.notify_all();
            if (auto* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, &settleWaiters, Qt::QueuedConnection);
        }
    }).detach();
}

} // namespace mpv_binding_detail

MpvPlayer::~MpvPlayer()
{
    if (handle_) {
        // The wake-up callback is unset first; a wake-up already under way finds the receiver gone
        // (its pointer is guarded), and the target itself lives until the core is destroyed.
        MpvLibrary::api().setWakeupCallback(handle_, nullptr, nullptr);
        // From here the new thread owns both the handle and the callback target; this object must
        // not use the handle again.
        mpv_binding_detail::destroyCoreLater(handle_, std::move(callbackGuard_));
        handle_ = nullptr;
    }
    callbackGuard_.reset();
    // Anyone still waiting for an open gets a failure instead of waiting forever. The text matches
    // the one waitUntilReady() throws when it finds the player already gone.
    if (!ready_.isCompleted())
        settleReady(QStringLiteral("mpv player disposed"));
}

// Blocks the calling thread and returns at once if nothing is pending. False means that the time
// ran out with cores still being destroyed. Coroutines in destroyedCoresGone() are not resumed
// meanwhile if this blocks the UI thread, because that needs its event loop.
bool MpvPlayer::waitForDestroyedCores(int timeoutMs)
{
    auto& r = mpv_binding_detail::coreReaper();
    std::unique_lock lock(r.mutex);
    return r.idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return r.pending == 0; });
}

// The non-blocking counterpart of waitForDestroyedCores(), for the UI thread. It gives true once
// no core is pending and false when the limit passes first.
QCoro::Task<bool> MpvPlayer::destroyedCoresGone(qint64 limitMs)
{
    auto& r = mpv_binding_detail::coreReaper();
    Completer<bool> gone;
    {
        // The check and the registration share one lock, so the count cannot reach zero between
        // them. The scope ends before the wait, because a mutex must not be held while a coroutine
        // is suspended.
        std::lock_guard lock(r.mutex);
        if (r.pending == 0)
            co_return true;
        r.waiters.push_back(gone);
    }
    // The limit settles the wait; the entry left in `waiters` is settled (to no effect) once the
    // cores are gone.
    const ClockTimerHandle limit = Clock::instance().schedule(limitMs, nullptr, [gone]() mutable { gone.complete(false); });
    const bool result = co_await gone.future();
    limit->cancel();
    co_return result;
}

int MpvPlayer::destroyedCoresPending()
{
    auto& r = mpv_binding_detail::coreReaper();
    std::lock_guard lock(r.mutex);
    return r.pending;
}

// Applies to cores whose destruction starts after this call; those already under way took their
// copy earlier. The hook runs on the destroying thread, and an empty function removes it.
void MpvPlayer::setBeforeCoreDestroyForTests(std::function<void()> hook)
{
    auto& r = mpv_binding_detail::coreReaper();
    std::lock_guard lock(r.mutex);
    r.beforeDestroy = std::move(hook);
}

// mpv parses the value from its text form. The error string is written only on failure, so a
// caller's string keeps its old content on success.
bool MpvPlayer::setProperty(const QString& name, const QString& value, QString* error)
{
    const int rc = MpvLibrary::api().setPropertyString(handle_, name.toUtf8().constData(), value.toUtf8().constData());
    if (rc < 0 && error)
        *error = QStringLiteral("%1: %2").arg(name, mpv_binding_detail::errorText(rc));
    return rc >= 0;
}

// Sends the values as a node array, so an entry that contains a comma stays one entry, as in the
// header "Accept: text/html,text/plain". An empty list clears the property.
bool MpvPlayer::setStringList(const QString& name, const QStringList& values, QString* error)
{
    // Owns the UTF-8 text that the nodes below point into, so it has to live until the call
    // returns.
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(values.size()));
    for (const auto& v : values)
        bytes.push_back(v.toUtf8());
    std::vector<mpv_node> items(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        items[i].format = MPV_FORMAT_STRING;
        items[i].u.string = const_cast<char*>(bytes[i].constData());
    }
    // An array has no keys, hence the null third member.
    mpv_node_list list{int(items.size()), items.data(), nullptr};
    mpv_node node;
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &list;
    const int rc = MpvLibrary::api().setProperty(handle_, name.toUtf8().constData(), MPV_FORMAT_NODE, &node);
    if (rc < 0 && error)
        *error = QStringLiteral("%1: %2").arg(name, mpv_binding_detail::errorText(rc));
    return rc >= 0;
}

// Works like setStringList(), but with a node map: the key at index i belongs to the value at
// index i, so both lists must keep the same length and order.
bool MpvPlayer::setKeyValues(const QString& name, const QList<QPair<QString, QString>>& values, QString* error)
{
    std::vector<QByteArray> keys, vals;
    for (const auto& [k, v] : values) {
        keys.push_back(k.toUtf8());
        vals.push_back(v.toUtf8());
    }
    std::vector<mpv_node> items(vals.size());
    std::vector<char*> keyPtrs(keys.size());
    for (size_t i = 0; i < vals.size(); ++i) {
        items[i].format = MPV_FORMAT_STRING;
        items[i].u.string = const_cast<char*>(vals[i].constData());
        keyPtrs[i] = const_cast<char*>(keys[i].constData());
    }
    mpv_node_list list{int(items.size()), items.data(), keyPtrs.data()};
    mpv_node node;
    node.format = MPV_FORMAT_NODE_MAP;
    node.u.list = &list;
    const int rc = MpvLibrary::api().setProperty(handle_, name.toUtf8().constData(), MPV_FORMAT_NODE, &node);
    if (rc < 0 && error)
        *error = QStringLiteral("%1: %2").arg(name, mpv_binding_detail::errorText(rc));
    return rc >= 0;
}

// Gives no value when mpv cannot supply one, for example for a property that is unavailable while
// nothing is loaded.
std::optional<QString> MpvPlayer::property(const QString& name) const
{
    const MpvApi& a = MpvLibrary::api();
    char* raw = a.getPropertyString(handle_, name.toUtf8().constData());
    if (!raw)
        return std::nullopt;
    QString v = QString::fromUtf8(raw);
    // mpv allocated the string, so mpv has to free it; the QString above is already a copy.
    a.free(raw);
    return v;
}

// Starts loading and returns without waiting; the outcome arrives through events and is collected
// with waitUntilReady(). The old wait is failed and the per-file state cleared before the new load
// is requested, so facts about the previous file cannot make the new one look ready.
void MpvPlayer::open(const QString& url, const QStringList& headerLines, double startSeconds, bool play)
{
    if (!ready_.isCompleted())
        settleReady(QStringLiteral("MediaKit open replaced"));
    ready_ = Completer<void>();
    readyFailure_.reset();
    ++openSerial_;
    loaded_ = false;
    hasAudioParams_ = false;
    duration_ = 0;
    dw_ = dh_ = 0;
    emit openStarted();
    // Headers, start position and pause state are set before "loadfile" because they apply to the
    // file about to load. Setting them on every open also removes what the previous one left: a
    // start of 12.5 is sent as "12.500", while zero or less is sent as "none".
    setStringList(QStringLiteral("http-header-fields"), headerLines);
    setProperty(QStringLiteral("start"), startSeconds > 0 ? QString::number(startSeconds, 'f', 3) : QStringLiteral("none"));
    setProperty(QStringLiteral("pause"), play ? QStringLiteral("no") : QStringLiteral("yes"));
    const QByteArray u = url.toUtf8();
    // The argument list must end with a null pointer. "replace" makes mpv stop the current file,
    // and handleEvent() does not report that kind of end as ended().
    const char* args[] = {"loadfile", u.constData(), "replace", nullptr};
    const int rc = MpvLibrary::api().command(handle_, args);
    // Covers only a rejected command. A file that cannot be fetched or decoded fails later,
    // through the log or the end-of-file event.
    if (rc < 0)
        settleReady(QStringLiteral("Failed to open ") + url + QStringLiteral(": ") + mpv_binding_detail::errorText(rc));
}

QCoro::Task<void> MpvPlayer::waitUntilReady()
{
    // Keeps this wait tied to the open that was current when it began, as a later open() puts a
    // new completer in the member.
    Completer<void> ready = ready_;
    // The player can be destroyed while the coroutine is suspended, so after the wait its members
    // are reached through this pointer only.
    QPointer<MpvPlayer> self(this);
    co_await ready.future();
    if (self && self->readyFailure_ && ready.isCompleted())
        throw std::runtime_error(self->readyFailure_->toStdString());
    if (!self)
        throw std::runtime_error("mpv player disposed");
}

// The first outcome of an open wins and later calls do nothing, so errors or restarts during
// playback cannot change it. The failure is stored before completion, since resumed waiters read
// it, and the failure signal goes out first as well.
void MpvPlayer::settleReady(std::optional<QString> failure)
{
    if (ready_.isCompleted())
        return;
    readyFailure_ = failure;
    if (failure)
        emit readyFailed(*failure);
    ready_.complete();
    if (!failure)
        emit becameReady();
}

// A loaded file alone is not enough: something about its content must be known too. A live stream
// with duration 0 is ready once its audio rate is known, and a silent one once both picture
// dimensions are.
void MpvPlayer::checkReady()
{
    if (loaded_ && (duration_ > 0 || hasAudioParams_ || (dw_ > 0 && dh_ > 0)))
        settleReady(std::nullopt);
}

void MpvPlayer::play()
{
    // With keep-open a file that played to its end stays paused there, and unpausing alone only
    // reaches the end again: play then starts the file over, as a user pressing play expects.
    if (property(QStringLiteral("eof-reached")) == QLatin1String("yes"))
        seek(0);
    // Comes after the seek, so playback resumes from the start rather than from the end. Without a
    // loaded file "eof-reached" has no value, the comparison is false and only this line runs.
    setProperty(QStringLiteral("pause"), QStringLiteral("no"));
}

void MpvPlayer::pause()
{
    setProperty(QStringLiteral("pause"), QStringLiteral("yes"));
}

void MpvPlayer::stop()
{
    const char* args[] = {"stop", nullptr};
    MpvLibrary::api().command(handle_, args);
}

// Takes an absolute position in seconds, sent with three decimals: 90 becomes "90.000". True means
// that mpv accepted the command, not that the new position has been reached.
bool MpvPlayer::seek(double seconds, QString* error)
{
    const QByteArray pos = QByteArray::number(seconds, 'f', 3);
    const char* args[] = {"seek", pos.constData(), "absolute", nullptr};
    const int rc = MpvLibrary::api().command(handle_, args);
    if (rc < 0 && error)
        *error = mpv_binding_detail::errorText(rc);
    return rc >= 0;
}

void MpvPlayer::setSpeed(double speed)
{
    setProperty(QStringLiteral("speed"), QString::number(speed, 'f', 4));
}

void MpvPlayer::setVolume(double volume0to100)
{
    setProperty(QStringLiteral("volume"), QString::number(volume0to100, 'f', 2));
}

// Handles everything that is queued, because one wake-up can stand for several events. The zero
// timeout makes waitEvent return at once when the queue is empty.
void MpvPlayer::drainEvents()
{
    // A signal emitted by handleEvent() can lead to this player's deletion, so the pointer is
    // tested before each use of the handle.
    QPointer<MpvPlayer> self(this);
    const MpvApi& a = MpvLibrary::api();
    while (self && handle_) {
        mpv_event* e = a.waitEvent(handle_, 0);
        if (!e || e->event_id == MPV_EVENT_NONE)
            break;
        // The event belongs to mpv and stays valid only until the next waitEvent call, so it must
        // be fully handled here.
        handleEvent(*e);
    }
}

void MpvPlayer::handleEvent(const mpv_event& e)
{
    using namespace mpv_binding_detail;
    switch (e.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* m = static_cast<const mpv_event_log_message*>(e.data);
        // More severe levels have smaller numbers, so this keeps errors and fatal messages and
        // skips warnings and everything below.
        if (m->log_level > MPV_LOG_LEVEL_ERROR)
            break;
        const QString prefix = QString::fromUtf8(m->prefix);
        const QString text = QString::fromUtf8(m->text).trimmed();
        // Keeps the last 20 messages; the 21st pushes out the oldest.
        recentErrorLog_.append(QStringLiteral("[%1] %2").arg(prefix, text));
        if (recentErrorLog_.size() > 20)
            recentErrorLog_.removeFirst();
        // Inside this class the plain name errorText is the signal, which is why the helper
        // function of that name is called with its namespace. The signal goes out during playback
        // too, while settleReady() has an effect only as long as the open is undecided.
        if (failsReady(prefix, text)) {
            emit errorText(text);
            settleReady(text);
        }
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        loaded_ = true;
        checkReady();
        break;
    // Sent when playback starts and again after each seek. It settles files whose duration and
    // track parameters have not been reported; for later seeks the call does nothing.
    case MPV_EVENT_PLAYBACK_RESTART:
        if (loaded_)
            settleReady(std::nullopt);
        break;
    case MPV_EVENT_END_FILE: {
        // An error ends the wait for the open and a normal end is announced with ended(). Other
        // reasons, such as a stop or a replaced file, are passed over.
        const auto* end = static_cast<const mpv_event_end_file*>(e.data);
        if (end->reason == MPV_END_FILE_REASON_ERROR)
            settleReady(QStringLiteral("Failed to open media: ") + mpv_binding_detail::errorText(end->error));
        else if (end->reason == MPV_END_FILE_REASON_EOF)
            emit ended();
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* p = static_cast<const mpv_event_property*>(e.data);
        // A property that is currently unavailable arrives with no format and no usable data, so
        // the pointer must not be read without this check.
        const bool has = p->format != MPV_FORMAT_NONE && p->data;
        switch (e.reply_userdata) {
        case kPause:
            if (has) {
                playing_ = !*static_cast<int*>(p->data);
                emit playingChanged(*playing_);
            }
            break;
        case kTimePos:
            if (has)
                emit positionChanged(*static_cast<double*>(p->data));
            break;
        case kDuration:
            // An unavailable duration is stored and announced as 0, which checkReady() treats as
            // unknown.
            duration_ = has ? *static_cast<double*>(p->data) : 0;
            emit durationChanged(duration_);
            checkReady();
            break;
        case kCacheTime:
            if (has)
                emit bufferedEndChanged(*static_cast<double*>(p->data));
            break;
        case kVolume:
            if (has)
                emit volumeChanged(*static_cast<double*>(p->data));
            break;
        case kAudioRate:
            hasAudioParams_ = has && *static_cast<int64_t*>(p->data) > 0;
            checkReady();
            break;
        case kVideoParams: {
            // Without parameters the last known size stays; open() is what clears it.
            if (!has)
                break;
            const auto* node = static_cast<const mpv_node*>(p->data);
            if (node->format != MPV_FORMAT_NODE_MAP)
                break;
            int w = 0, h = 0, rotate = 0;
            for (int i = 0; i < node->u.list->num; ++i) {
                const char* key = node->u.list->keys[i];
                const mpv_node& v = node->u.list->values[i];
                // The map also holds values of other types, such as names of formats, which cannot
                // be read as numbers.
                if (v.format != MPV_FORMAT_INT64)
                    continue;
                if (qstrcmp(key, "dw") == 0)
                    w = int(v.u.int64);
                else if (qstrcmp(key, "dh") == 0)
                    h = int(v.u.int64);
                else if (qstrcmp(key, "rotate") == 0)
                    rotate = int(v.u.int64);
            }
            // A quarter turn exchanges the sides: 1920 by 1080 with a rotation of 90 is shown as
            // 1080 by 1920. 270 leaves the same remainder and swaps too, while 180 leaves 0 and
            // does not.
            if (rotate % 180 == 90)
                std::swap(w, h);
            dw_ = w;
            dh_ = h;
            // A listener can end this player (a first frame settles an open that replaces it).
            const QPointer<MpvPlayer> self(this);
            emit videoSizeChanged(w, h);
            if (!self)
                return;
            checkReady();
            break;
        }
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}

// ---- MpvVideoController -----------------------------------------------------------------------

MpvVideoController::MpvVideoController(MpvPlayer* player, QObject* parent) : QObject(parent), player_(player)
{
    using namespace mpv_binding_detail;
    const MpvApi& a = MpvLibrary::api();
    // The views draw this context's texture: it must be in their share group from the start. The
    // first output of a run is made before any view exists, so the shared context may not yet.
    GlShareContext::ensure();
    context_ = std::make_unique<QOpenGLContext>();
    // Must be set before create(), since sharing is fixed when the context is created.
    context_->setShareContext(QOpenGLContext::globalShareContext());
    if (!context_->create())
        throw std::runtime_error("MediaKit video output: no OpenGL context");
    surface_ = std::make_unique<QOffscreenSurface>();
    // Takes the format the context really got, which can differ from a requested one; surface and
    // context have to be compatible for makeCurrent().
    surface_->setFormat(context_->format());
    surface_->create();
    if (!context_->makeCurrent(surface_.get()))
        throw std::runtime_error("MediaKit video output: OpenGL context cannot be made current");

    // Makes mpv hand its frames to the render context created below instead of opening a window.
    player->setProperty(QStringLiteral("vo"), QStringLiteral("libmpv"));
    // "auto-safe", not "auto": probing the unsafe decoders (v4l2m2m) logs a decoder error that
    // would fail the open although mpv then decodes in software.
    player->setProperty(QStringLiteral("hwdec"), QStringLiteral("auto-safe"));

    mpv_opengl_init_params gl{&getProcAddress, context_.get()};
    int advanced = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // Needs the GL context current, because mpv looks up its functions and creates its GL objects
    // here.
    if (const int rc = a.renderCreate(&render_, player->handle(), params); rc < 0) {
        render_ = nullptr;
        context_->doneCurrent();
        throw std::runtime_error("MediaKit video output: " + errorText(rc).toStdString());
    }
    auto* target = new CallbackTarget{this, [this] {
                                          renderQueued_ = false;
                                          render();
                                      }};
    callbackGuard_ = std::shared_ptr<int>(new int(0), [target](int* p) {
        delete target;
        delete p;
    });
    a.renderSetUpdateCallback(render_, &wakeup, target);
    context_->doneCurrent();
    // Video is switched on only now: this output needs an existing render context, and mpv gives
    // up on the video track if there is none.
    player->setProperty(QStringLiteral("vid"), QStringLiteral("auto"));

    // Completes with no text once a frame of the current open is drawn, or with the reason why
    // there will be none. It is created before the connections, whose slots use it.
    firstFrame_ = std::make_shared<Completer<std::optional<QString>>>();
    connect(player, &MpvPlayer::openStarted, this, &MpvVideoController::onOpenStarted);
    connect(player, &MpvPlayer::readyFailed, this, [this](const QString& text) { firstFrame_->complete(text); });
    connect(player, &MpvPlayer::becameReady, this, &MpvVideoController::onPlayerReady);
    connect(player, &MpvPlayer::videoSizeChanged, this, &MpvVideoController::onVideoSizeChanged);
}

MpvVideoController::~MpvVideoController()
{
    if (render_) {
        // The render context is freed with its GL context current, before the core goes.
        context_->makeCurrent(surface_.get());
        MpvLibrary::api().renderFree(render_);
        render_ = nullptr;
        // The framebuffer is a GL object too, so it is released while the context is still
        // current.
        fbo_.reset();
        context_->doneCurrent();
    }
    // Comes after renderFree, because until then mpv may still call back with this target.
    callbackGuard_.reset();
    firstFrame_->complete(QStringLiteral("mpv video output disposed"));
}

// Fails the wait for the previous file's frame and starts a new one. Clearing the flag keeps a
// picture drawn before this open from counting for the new file.
void MpvVideoController::onOpenStarted()
{
    firstFrame_->complete(QStringLiteral("MediaKit open replaced"));
    firstFrame_ = std::make_shared<Completer<std::optional<QString>>>();
    frameSinceOpen_ = false;
}

// False while the framebuffer still has its placeholder size or the size of an earlier picture.
bool MpvVideoController::frameHasDisplaySize() const
{
    return player_ && fbo_ && fbo_->size() == QSize(player_->displayWidth(), player_->displayHeight());
}

void MpvVideoController::onPlayerReady()
{
    // A paused open draws its one picture once; when that came before the file counted as
    // ready, no later frame would settle the wait.
    if (!frameSinceOpen_ || !player_ || player_->displayWidth() <= 0 || player_->displayHeight() <= 0)
        return;
    // A picture already drawn at the right size settles the wait directly. Otherwise it is drawn
    // again, and render() settles the wait itself now that the player is ready.
    if (frameHasDisplaySize())
        firstFrame_->complete(std::nullopt);
    else
        render(true);
}

void MpvVideoController::onVideoSizeChanged(int width, int height)
{
    // The picture can be drawn before its size is known (the size arrives with the player's
    // events, the picture with the render callback). A paused player draws no further frame,
    // so the one we have is drawn again at its real size.
    if (frameSinceOpen_ && width > 0 && height > 0 && !frameHasDisplaySize())
        render(true);
}

QCoro::Task<void> MpvVideoController::waitUntilFirstFrameRendered()
{
    // A new open replaces the member and the controller may be gone on resumption, so the wait
    // holds its own reference and uses nothing else of this object afterwards.
    auto done = firstFrame_;
    const std::optional<QString> failure = co_await done->future();
    if (failure)
        throw std::runtime_error(failure->toStdString());
}

// Returns 0 before the first frame, which the view takes as nothing to draw. The id can change
// whenever the video size does, so it has to be read anew for each paint.
unsigned MpvVideoController::textureId() const
{
    return fbo_ ? fbo_->texture() : 0;
}

QSize MpvVideoController::frameSize() const
{
    return fbo_ ? fbo_->size() : QSize();
}

// Copies the picture back from the GPU and returns a null image if there is none. Afterwards no GL
// context is current, so a caller in the middle of its own drawing must make its context current
// again.
QImage MpvVideoController::frameImage()
{
    if (!fbo_ || !context_->makeCurrent(surface_.get()))
        return {};
    QImage image = fbo_->toImage(false); // mpv draws it top row first (no flip)
    context_->doneCurrent();
    return image;
}

// Draws mpv's current picture into the framebuffer. Normally it stops unless mpv has a new frame;
// with redraw set it draws the present one again, which gives a paused video its proper size.
void MpvVideoController::render(bool redraw)
{
    if (!render_ || !player_)
        return;
    const MpvApi& a = MpvLibrary::api();
    if (!context_->makeCurrent(surface_.get()))
        return;
    const uint64_t flags = a.renderUpdate(render_);
    if (!(flags & MPV_RENDER_UPDATE_FRAME) && !redraw) {
        context_->doneCurrent();
        return;
    }
    const int w = player_->displayWidth();
    const int h = player_->displayHeight();
    // Until the size is known the frame goes into a 16 by 16 placeholder. It does not settle the
    // first-frame wait, and onVideoSizeChanged() has it redrawn when the size arrives.
    const QSize size = (w > 0 && h > 0) ? QSize(w, h) : QSize(16, 16);
    // The framebuffer is reused while the size stays the same; replacing it also deletes the old
    // texture, with the context current as that requires.
    if (!fbo_ || fbo_->size() != size)
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(size);
    mpv_opengl_fbo target{int(fbo_->handle()), size.width(), size.height(), 0};
    // No flip: the top row is stored first, which frameImage() and the view's top-left origin both
    // rely on.
    int flip = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    a.renderRender(render_, params);
    // Submits the drawing commands, so that the view's context, which shares the texture, can see
    // the finished picture.
    context_->functions()->glFlush();
    a.renderReportSwap(render_);
    // Released before anyone is notified, as the code that runs next may use another context or
    // destroy this object.
    context_->doneCurrent();
    ++framesRendered_;
    frameSinceOpen_ = true;
    // The first frame resumes the open that waits for it, which can replace this controller.
    const QPointer<MpvVideoController> self(this);
    if (w > 0 && h > 0 && player_->isReady())
        firstFrame_->complete(std::nullopt);
    if (self)
        emit frameRendered();
}

// ---- MpvVideoView -------------------------------------------------------------------------------

MpvVideoView::MpvVideoView(QWidget* parent) : QOpenGLWidget(parent)
{
    // Before its first frame: its context and its window's share with the process's shared one.
    GlShareContext::ensure();
    // paintGL() clears the whole area itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

MpvVideoView::~MpvVideoView()
{
    // The base class destroys the context after this part of the view is gone: its last signal
    // must not reach releaseGl().
    if (context())
        disconnect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &MpvVideoView::releaseGl);
    releaseGl();
}

// Passing null detaches the view, which then paints black. The old connection is dropped first, so
// frames of a former controller no longer cause repaints here.
void MpvVideoView::setController(MpvVideoController* controller)
{
    if (controller_ == controller)
        return;
    disconnect(frameConnection_);
    controller_ = controller;
    if (controller)
        frameConnection_ = connect(controller, &MpvVideoController::frameRendered, this, qOverload<>(&QWidget::update));
    update();
}

void MpvVideoView::setResizeMode(ResizeMode mode)
{
    mode_ = int(mode);
    // Repaints at once, since a paused video delivers no new frame that would show the new mode.
    update();
}

void MpvVideoView::initializeGL()
{
    if (!context() || !context()->isValid())
        return;
    // The widget's context is replaced when it moves to a window that cannot share it: the
    // blitter's GL objects go with the old one, while it is still current; the new context gets a
    // blitter of its own here.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &MpvVideoView::releaseGl, Qt::UniqueConnection);
    blitter_ = std::make_unique<QOpenGLTextureBlitter>();
    // Without a working blitter the pointer stays null and paintGL() paints only the black
    // background.
    if (!blitter_->create())
        blitter_.reset();
}

// Can be reached both from the context's last signal and from the destructor; whichever comes
// second finds no blitter and returns. GL objects can be deleted only with their context current.
void MpvVideoView::releaseGl()
{
    if (!blitter_)
        return;
    makeCurrent();
    blitter_->destroy();
    blitter_.reset();
    doneCurrent();
}

void MpvVideoView::paintGL()
{
    auto* f = context()->functions();
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    if (!controller_ || !blitter_ || controller_->textureId() == 0)
        return;
    const QSize frame = controller_->frameSize();
    const qreal dpr = devicePixelRatioF();
    // Widget sizes are in logical pixels, but GL draws in device pixels: 800 by 450 at a ratio of
    // 1.5 gives a viewport of 1200 by 675.
    const QSize viewport(int(width() * dpr), int(height() * dpr));
    if (frame.isEmpty() || viewport.isEmpty())
        return;
    QSizeF target = QSizeF(viewport);
    // For a 1920 by 1080 frame in a 1000 by 1000 viewport, contain gives 1000 by 562.5 with black
    // bars, and cover gives about 1778 by 1000 with the sides cut off. Fill keeps the viewport's
    // size and stretches the picture.
    switch (ResizeMode(mode_)) {
    case ResizeMode::contain:
        target = QSizeF(frame).scaled(QSizeF(viewport), Qt::KeepAspectRatio);
        break;
    case ResizeMode::cover:
        target = QSizeF(frame).scaled(QSizeF(viewport), Qt::KeepAspectRatioByExpanding);
        break;
    case ResizeMode::fill:
        break;
    }
    // Centers the picture. In the example above contain starts 218.75 pixels from the top, and
    // cover starts about 389 pixels left of the edge, where the viewport clips it.
    const QRectF rect((viewport.width() - target.width()) / 2, (viewport.height() - target.height()) / 2,
                      target.width(), target.height());
    const QMatrix4x4 m = QOpenGLTextureBlitter::targetTransform(rect, QRect(QPoint(0, 0), viewport));
    blitter_->bind();
    blitter_->blit(controller_->textureId(), m, QOpenGLTextureBlitter::OriginTopLeft);
    blitter_->release();
}
