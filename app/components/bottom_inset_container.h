#pragma once
// BottomInsetContainer: a box `height` + the compact bottom inset high holding `child` with
// `padding`, whose bottom is replaced by the compact inset. The compact inset is 0 on the desktop
// (phones reserve room for their gesture bar).
#include <QMargins>
#include <QWidget>

double bottomInsetCompact();

class BottomInsetContainer : public QWidget {
    Q_OBJECT
public:
    BottomInsetContainer(QWidget* child, const QMargins& padding, double height = 56, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

private:
    QWidget* child_;
};
