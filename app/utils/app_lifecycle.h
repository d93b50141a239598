#pragma once
// The application's lifecycle states and the one place that announces changes of them.
//
// Qt's application states map onto the lifecycle as: active → resumed, inactive → inactive,
// hidden → hidden, suspended → paused; quitting the application → detached. Observers
// (`LifecycleEventHandler`, the analytics client) connect to `AppLifecycle::stateChanged`.
#include <QObject>
#include <QString>

enum class AppLifecycleState { detached, resumed, inactive, hidden, paused };

QString appLifecycleStateName(AppLifecycleState state);

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    // The process-wide instance; created on first use and, once a QGuiApplication exists, fed by
    // its state changes and by aboutToQuit.
    static AppLifecycle& instance();

    AppLifecycleState state() const { return state_; }
    // Announces a new state; nothing happens when it equals the current one. Platform glue and
    // tests call this; the Qt application's own changes arrive here too.
    void setState(AppLifecycleState state);

signals:
    void stateChanged(AppLifecycleState state);

private:
    AppLifecycle();
    void attachToApplication();

    AppLifecycleState state_ = AppLifecycleState::resumed;
    bool attached_ = false;
};
