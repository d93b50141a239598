#pragma once
// The runner's end of the three window channels (full screen, media controls, mini player) for
// tests of the application side: records every call as "method key=value ..." (keys sorted) and
// answers as scripted. Header-only.
#include <QCoreApplication>
#include <QStringList>
#include <QVariant>

#include "qt/qt_dispatcher.h"
#include "qt/qt_method_channel.h"
#include "utils/desktop/desktop_fullscreen_service.h"
#include "utils/desktop/desktop_media_control_service.h"
#include "utils/desktop/desktop_mini_player_service.h"

namespace testsupport {

struct RecordingWindowRunner {
    embedder::QtMethodChannel fullscreen;
    embedder::QtMethodChannel media;
    embedder::QtMethodChannel mini;
    QStringList calls;
    QVariant isFullscreenAnswer = false;
    QStringList failing; // methods answered with "bad_args"

    static QString describe(const QString& method, const QVariant& args)
    {
        QString text = method;
        const QVariantMap map = args.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            text += QStringLiteral(" %1=%2").arg(it.key(),
                                                 it.value().isNull() ? QStringLiteral("null") : it.value().toString());
        return text;
    }

    explicit RecordingWindowRunner(embedder::BinaryMessenger& m)
        : fullscreen(m, QString::fromLatin1(DesktopFullscreenService::kChannel)),
          media(m, QString::fromLatin1(DesktopMediaControlService::kChannel)),
          mini(m, QString::fromLatin1(DesktopMiniPlayerService::kChannel))
    {
        for (auto* c : {&fullscreen, &media, &mini}) {
            c->setMethodCallHandler([this](const QString& method, const QVariant& args) {
                calls << describe(method, args);
                if (failing.contains(method))
                    return embedder::MethodResult::error(QStringLiteral("bad_args"),
                                                         QStringLiteral("Missing arguments."));
                if (method == u"isFullscreen")
                    return embedder::MethodResult::success(isFullscreenAnswer);
                return embedder::MethodResult::success();
            });
        }
    }

    // A call from the runner to the application; its reply.
    static embedder::MethodResult send(embedder::QtMethodChannel& channel, const QString& method,
                                       const QVariant& args = {})
    {
        return QCoro::waitFor(channel.invoke(method, args));
    }
    // Lets queued deliveries and spawned work run.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

} // namespace testsupport
