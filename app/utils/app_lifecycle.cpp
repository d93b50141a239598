/*
 * Turns Qt's application state changes and the quit signal into one stored state, and announces
 * each real change through stateChanged. Callers reach the object through instance(), which also
 * tries to connect it to the application.
 */
#include "utils/app_lifecycle.h"

#include <QCoreApplication>
#include <QGuiApplication>

QString appLifecycleStateName(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::detached:
        return QStringLiteral("detached");
    case AppLifecycleState::resumed:
        return QStringLiteral("resumed");
    case AppLifecycleState::inactive:
        return QStringLiteral("inactive");
    case AppLifecycleState::hidden:
        return QStringLiteral("hidden");
    case AppLifecycleState::paused:
        return QStringLiteral("paused");
    }
    return QString();
}

AppLifecycle& AppLifecycle::instance()
{
    static AppLifecycle* lifecycle = new AppLifecycle(); // lives until exit, like the application
    lifecycle->attachToApplication();
    return *lifecycle;
}

AppLifecycle::AppLifecycle() = default;

void AppLifecycle::attachToApplication()
{
    // Without a QGuiApplication the flag stays false, so the next instance() call tries again.
    // Once set, it prevents second connections, which would run every handler twice.
    if (attached_)
        return;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    attached_ = true;
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        switch (s) {
        case Qt::ApplicationActive:
            setState(AppLifecycleState::resumed);
            break;
        case Qt::ApplicationInactive:
            setState(AppLifecycleState::inactive);
            break;
        case Qt::ApplicationHidden:
            setState(AppLifecycleState::hidden);
            break;
        case Qt::ApplicationSuspended:
            setState(AppLifecycleState::paused);
            break;
        }
    });
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { setState(AppLifecycleState::detached); });
}

void AppLifecycle::setState(AppLifecycleState state)
{
    if (state == state_)
        return;
    // The state is stored before the signal, so a slot that calls state() sees the new value, and
    // a nested setState() with the same value returns at once.
    state_ = state;
    emit stateChanged(state);
}
