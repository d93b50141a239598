#pragma once
// The iOS side of the native AV player bridge, played on the runner end of an in-process messenger
// pair. As the platform view host it records each requested view (type and decoded creation
// parameters) and answers its id after a scripted delay of the process Clock, or never. For every
// view it answers "velmora/native_av_player/<id>": "prepare" with success or the scripted error
// "avplayer_prepare_failed" (message and details), "isPipSupported" with true or a scripted
// null/error, "getState" with the scripted value, anything else with success; every call is
// recorded with its arguments. On "velmora/native_av_player/events/<id>" it records
// "listen"/"cancel" and sends what the test pushes: events, junk bytes, a channel error.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <optional>

#include "anime_description_page/providers/player/engine/platform_view_host.h"
#include "embedder/binary_messenger.h"
#include "qt/qt_method_channel.h"
#include "utils/clock.h"

namespace testsupport {

class FakeNativeAvPeer final : public PlatformViewHost {
public:
    struct Call {
        int viewId = 0;
        QString method;
        QVariant arguments;
    };
    struct ViewRequest {
        QString viewType;
        QVariant params;
    };
    enum class PipAnswer { yes, nothing, error };

    explicit FakeNativeAvPeer(embedder::BinaryMessenger& runnerEnd);
    ~FakeNativeAvPeer() override;

    // Script: the delay before a view's id is answered (nullopt: never), the id given next.
    std::optional<qint64> createDelayMs = 0;
    int nextViewId = 7;
    // Script: "prepare" fails with "avplayer_prepare_failed" and this message (and details).
    std::optional<QString> prepareError;
    QString prepareErrorDetails = QStringLiteral("AVPlayerItem.status=failed");
    PipAnswer pipAnswer = PipAnswer::yes;
    QVariant stateAnswer; // "getState": a map, or invalid for no answer
    // Script: "getState" fails with this code.
    std::optional<QString> stateError;

    QList<ViewRequest> viewRequests;
    QList<Call> calls;
    QStringList eventCalls; // "listen 7", "cancel 7"

    void createView(const QString& viewType, const std::vector<uint8_t>& creationParams, Created created) override;

    QStringList methods() const;
    int count(const QString& method) const;
    Call last(const QString& method) const;

    void sendEvent(int viewId, const QVariant& value);
    void sendChannelError(int viewId, const QString& code, const QString& message);
    void sendJunk(int viewId);

private:
    void openView(int viewId);
    embedder::MethodResult answer(int viewId, const QString& method, const QVariant& arguments);

    embedder::BinaryMessenger& end_;
    std::map<int, std::unique_ptr<embedder::QtMethodChannel>> views_;
    std::vector<ClockTimerHandle> timers_;
};

} // namespace testsupport
