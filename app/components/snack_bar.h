#pragma once
// Snack bars: short messages floating at the bottom of the window.
//
// A SnackBar is a description (content, duration, optional action and look); the kit's SnackBars
// factory makes them and GlobalNavigator::showSnackBar places them. The SnackBarMessenger of a
// window shows one snack bar at a time: a bar shown while another is on screen waits in a queue
// and appears when the one before it has left, as a snack bar of its own with its full duration
// (so the same description shown twice appears twice, one after the other). A bar without an
// action leaves after its duration; a bar with an action stays until the action is pressed or it
// is dismissed.
#include <QColor>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "utils/clock.h"

class QLabel;
class QPushButton;
class QVariantAnimation;

struct SnackBarAction {
    QString label;
    std::function<void()> onPressed;
};

struct SnackBar {
    // Builds the content shown inside the bar (called once per showing).
    std::function<QWidget*(QWidget* parent)> content;
    int durationMs = 4000;
    std::optional<SnackBarAction> action;
    std::optional<qreal> elevation;
    std::optional<QColor> backgroundColor;
    // Corner radius of the bar's rounded rectangle; none gives the default shape (radius 12).
    std::optional<qreal> cornerRadius;
    // Placement, set by GlobalNavigator::showSnackBar: floating with these margins.
    QMargins margin = QMargins(12, 0, 12, 8);
    bool persist = false; // stays until dismissed (set when an action is given)

    // A bar whose content is a plain text label.
    static SnackBar text(const QString& text, int durationMs = 4000);
};

enum class SnackBarClosedReason { Action, Dismiss, Timeout, Hide, Remove };

// One showing of a snack bar. Lives until the bar has left the screen (or was removed from the
// queue); use QPointer to hold it.
class SnackBarController : public QObject {
    Q_OBJECT
public:
    // Closes this bar (or drops it from the queue when it has not appeared yet).
    void close(SnackBarClosedReason reason = SnackBarClosedReason::Hide);
    bool isShown() const { return shown_; }
    // The bar on screen (null while queued and after it left).
    QWidget* widget() const { return widget_; }
    const SnackBar& snackBar() const { return bar_; }

signals:
    void shown();
    void closed(SnackBarClosedReason reason);

private:
    friend class SnackBarMessenger;
    SnackBarController(class SnackBarMessenger* messenger, SnackBar bar);
    QPointer<class SnackBarMessenger> messenger_;
    SnackBar bar_;
    QPointer<QWidget> widget_;
    ClockTimerHandle timer_;
    bool shown_ = false;
    bool closing_ = false;
};

// Shows the snack bars of one window over `host` (kept above the host's other children).
class SnackBarMessenger : public QObject {
    Q_OBJECT
public:
    explicit SnackBarMessenger(QWidget* host);
    ~SnackBarMessenger() override;

    QWidget* host() const { return host_; }
    SnackBarController* showSnackBar(SnackBar bar);
    // Closes the current bar (the next queued one follows).
    void hideCurrentSnackBar(SnackBarClosedReason reason = SnackBarClosedReason::Hide);
    // Drops every bar, shown or queued.
    void clearSnackBars();

    SnackBarController* current() const;
    int queuedCount() const { return int(queue_.size()); }

    // Length of the bars' entry and exit animations (0 in tests).
    static void setAnimationDuration(int ms);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SnackBarController;
    void showNext();
    void place();
    void finishClose(SnackBarController* controller, SnackBarClosedReason reason);
    void close(SnackBarController* controller, SnackBarClosedReason reason);

    QPointer<QWidget> host_;
    std::deque<QPointer<SnackBarController>> queue_;
    QPointer<SnackBarController> current_;
    QPointer<QVariantAnimation> animation_;
};
