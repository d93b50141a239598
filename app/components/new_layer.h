#pragma once
// NewLayer: marks `child` with the status-bar style of a dark background (transparent bar, light
// icons). The desktop has no status bar: it only holds the child.
#include <QWidget>

class NewLayer : public QWidget {
    Q_OBJECT
public:
    explicit NewLayer(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    // The style it asks for: transparent bar, light icons.
    static bool lightStatusIcons() { return true; }

private:
    QWidget* child_;
};
