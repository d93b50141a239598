#pragma once
// Base of every state holder ("…Provider"): screens connect to changed() and update their existing
// widgets; the holder calls notifyListeners() after each change of its state.
#include <QObject>

class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    explicit ChangeNotifier(QObject* parent = nullptr) : QObject(parent) {}

signals:
    void changed();

public:
    void notifyListeners() { emit changed(); }
};
