#pragma once
// One window channel of the desktop services, seen from the application: calls towards the runner
// that never fail (every failure, whatever its kind, becomes "no answer") and the one handler of
// the runner's calls.
//
// The underlying channel object belongs to this object. It is let go just before the messenger
// itself changes (a test installing its own), while the old messenger still exists; the next
// ensureHandler() binds a new one to the new messenger.
#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "qt/qt_method_channel.h"

namespace embedder { class BinaryMessenger; }

class DesktopChannel {
public:
    explicit DesktopChannel(QString name);
    DesktopChannel(const DesktopChannel&) = delete;
    DesktopChannel& operator=(const DesktopChannel&) = delete;
    ~DesktopChannel();

    // Installs `handler` for calls from the runner, once per messenger. The handler is kept for
    // later rebinds.
    void ensureHandler(const embedder::QtMethodChannel::Handler& handler);
    // Whether a handler is installed on the current messenger.
    bool hasHandler() const;

    // Sends one call. The reply's value on success; nothing on an error reply, a "not implemented"
    // reply or anything thrown on the way. Never throws.
    // Pass named maps: a temporary inside a co_await expression is destroyed twice by g++ 12.
    QCoro::Task<std::optional<QVariant>> call(const char* method, QVariantMap arguments) const;
    QCoro::Task<std::optional<QVariant>> call(const char* method) const { return call(method, QVariantMap()); }

private:
    void release();

    QString name_;
    embedder::QtMethodChannel* channel_ = nullptr; // see above for when it is destroyed
    embedder::BinaryMessenger* boundTo_ = nullptr;
    int messengerListener_ = 0;
};
