/*
 * Sends the theme's two title-bar colours and its lightness flag in a single call, on a channel
 * made for that call.
 */
#include "utils/desktop/windows_title_bar_service.h"

#include <QVariantMap>

#include "qt/qt_method_channel.h"
#include "utils/engine_binding.h"
#include "utils/my_theme.h"

QCoro::Task<void> WindowsTitleBarService::syncTheme(const MyTheme& theme)
{
    // The colours are widened because opaque ones exceed a signed 32-bit integer: 0xFF000000 is
    // 4278190080.
    const QVariantMap args{
        {QStringLiteral("backgroundColor"), qint64(theme.backgroundColor.rgba())},
        {QStringLiteral("foregroundColor"), qint64(theme.foregroundColor.rgba())},
        {QStringLiteral("isLight"), theme.isLight},
    };
    embedder::QtMethodChannel channel(EngineBinding::messenger(), QString::fromLatin1(kChannel));
    const QString method = QStringLiteral("setTitleBarColor");
    co_await channel.invoke(method, args);
}
