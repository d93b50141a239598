#pragma once
// The input side shared by the shells' navigation entries (bottom bar buttons, side bar entries):
// hover tracking, and a left press that taps when released inside the entry or, held for
// `kLongPressMs`, becomes a long press after which no tap follows; Return, Enter and Space tap.
#include <QTimer>
#include <QWidget>

class NavEntryWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    explicit NavEntryWidget(QWidget* parent = nullptr);

    bool hovered() const { return hovered_; }
    // The entry's own tap and long-press rules.
    virtual void tap() = 0;
    virtual void longPress() = 0;

protected:
    // Whether a left press is taken at all (a disabled entry lets it through).
    virtual bool acceptsPress() const { return true; }
    // Whether holding a press turns it into a long press (and so swallows the tap).
    virtual bool holdTurnsIntoLongPress() const { return true; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QTimer longPressTimer_;
    bool pressed_ = false;
    bool longPressed_ = false;
    bool hovered_ = false;
};
