#pragma once
// One waiting step of a library load: ends once, with the first outcome that arrives (the scan's
// result, its failure, a time-out, a newer load). Lives on the UI thread; the load awaits `ended`.
#include <QObject>
#include <QString>

class WatchOfflineScan : public QObject {
    Q_OBJECT
public:
    enum class Outcome { pending, applied, superseded, failed, timedOut };
    Outcome outcome = Outcome::pending;
    QString error;

    void end(Outcome o, QString text = {})
    {
        if (outcome != Outcome::pending)
            return;
        outcome = o;
        error = std::move(text);
        emit ended();
    }

signals:
    void ended();
};
