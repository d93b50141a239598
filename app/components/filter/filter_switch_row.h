#pragma once
// SwitchRow: a labelled switch of the filter drawers: the label on the left (size 18, body colour)
// and a switch on the right showing `value`, calling `onChanged`, in `color` (accent by default;
// its track at 60 %). Holds no value of its own: the caller passes it again on change.
#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

class KitText;

class KitSwitch : public QWidget {
    Q_OBJECT
public:
    explicit KitSwitch(QWidget* parent = nullptr);
    void setValue(bool value);
    bool value() const { return value_; }
    void setColor(std::optional<QColor> color);
    void setOnChanged(std::function<void(bool)> onChanged);
    QSize sizeHint() const override { return QSize(46, 28); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void toggle();
    bool value_ = false;
    std::optional<QColor> color_;
    std::function<void(bool)> onChanged_;
    class KitAnimationController* thumb_;
};

class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(bool value, const QString& label, std::function<void(bool)> onChanged,
              std::optional<QColor> color = std::nullopt, const QMargins& padding = QMargins(8, 2, 2, 2),
              QWidget* parent = nullptr);
    void setValue(bool value);
    KitSwitch* switchWidget() const { return switch_; }

private:
    KitSwitch* switch_;
};
