/*
 * Follows the desktop's light or dark preference over the D-Bus session bus. start() subscribes to
 * changes and sends one asynchronous read; both answers pass through fromPortalValue() into
 * apply(), which stores the scheme and emits schemeChanged. Until a readable value arrives, the
 * scheme stays Unknown and no signal is sent.
 */
#include "linux/desktop_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace runner {

namespace desktop_color_scheme_detail {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// Peels nested D-Bus variants until a plain value is left. A value that is not wrapped comes back
// unchanged, and the loop stops after three layers.
QVariant unwrap(QVariant v)
{
    // The portal's Read wraps the value in one or two variants.
    for (int i = 0; i < 3 && v.canConvert<QDBusVariant>() &&
                    v.metaType() == QMetaType::fromType<QDBusVariant>();
         ++i)
        v = v.value<QDBusVariant>().variant();
    return v;
}
} // namespace desktop_color_scheme_detail

DesktopColorScheme::DesktopColorScheme(QObject* parent) : QObject(parent) {}

DesktopColorScheme::Scheme DesktopColorScheme::fromPortalValue(const QVariant& value)
{
    const QVariant v = desktop_color_scheme_detail::unwrap(value);
    bool ok = false;
    const uint n = v.toUInt(&ok);
    if (!ok)
        return Scheme::Unknown;
    // 1 prefers dark; 2 (light) and 0 (no preference, a light desktop) give a light title bar.
    return n == 1 ? Scheme::Dark : Scheme::Light;
}

void DesktopColorScheme::start()
{
    using namespace desktop_color_scheme_detail;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribing before the read means a change made while the read is under way is still
    // reported. This connect overload finds the slot by its signature text, so SLOT() must match
    // the declaration of onSettingChanged.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
                this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       kSettingsInterface, QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    // The call does not block startup and gives up after 2000 ms. As a child of this object, the
    // watcher is destroyed with it if no reply has come by then.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // The watcher is still emitting its signal here, so deletion waits for the event loop.
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError())
            return; // no portal or no such setting: the title bar keeps its default
        apply(fromPortalValue(QVariant::fromValue(reply.value())));
    });
}

void DesktopColorScheme::onSettingChanged(const QString& group, const QString& key,
                                          const QDBusVariant& value)
{
    using namespace desktop_color_scheme_detail;
    // SettingChanged covers other settings too, so both group and key must match.
    if (group == kAppearance && key == kColorScheme)
        apply(fromPortalValue(value.variant()));
}

void DesktopColorScheme::apply(Scheme scheme)
{
    if (scheme == Scheme::Unknown)
        return; // an unreadable value changes nothing
    // The signal goes out even when the scheme equals the stored one.
    scheme_ = scheme;
    emit schemeChanged(scheme);
}

} // namespace runner
