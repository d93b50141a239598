#pragma once
// The back control a page places in its top-left corner: 56 × 56 with a back arrow.
//
// While the root navigator holds more than one page it closes the page it sits in (pops the top
// route of the nearest navigator), or runs the press operation its creator gave instead. When the
// page is the only one it is hidden, except on small windows (below 768) outside the phone shell,
// where it shows a home icon that replaces the page with the route "/". It carries the keyboard
// focus node of item 0 at the start of its row.
#include <QAbstractButton>
#include <functional>

#include "components/custom_app_focus.h"

class AppBackButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Mode { Back, Home, Hidden };

    explicit AppBackButton(QWidget* parent = nullptr, std::function<void()> onPressed = {});
    ~AppBackButton() override;

    Mode mode() const { return mode_; }
    void setOnPressed(std::function<void()> onPressed) { onPressed_ = std::move(onPressed); }

    QSize sizeHint() const override { return {56, 56}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateMode();
    void watchWindow();
    void onClicked();

    std::function<void()> onPressed_;
    Mode mode_ = Mode::Hidden;
    QWidget* watchedWindow_ = nullptr;
    CustomAppFocus focus_{0, true};
};
