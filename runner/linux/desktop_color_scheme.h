#pragma once
// Light or dark from the desktop's colour-scheme setting (the settings portal's
// "org.freedesktop.appearance" "color-scheme"), read only. Desktops without the portal leave the
// scheme unknown (nothing is changed then).
#include <QObject>
#include <QDBusVariant>
#include <QVariant>

namespace runner {

class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    enum class Scheme { Unknown, Dark, Light };
    explicit DesktopColorScheme(QObject* parent = nullptr);

    // Reads the setting (asynchronously) and follows later changes.
    void start();
    Scheme scheme() const { return scheme_; }

    // The portal's value: 1 prefers dark; any other number is light; a non-number is unknown.
    static Scheme fromPortalValue(const QVariant& value);

signals:
    void schemeChanged(Scheme scheme);

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply(Scheme scheme);
    Scheme scheme_ = Scheme::Unknown;
};

} // namespace runner
