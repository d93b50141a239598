#pragma once
// Position of a horizontal page view, one page per viewport, that state holders can move and
// follow. The page view reports its position while the user drags (setPage) and follows
// pageChanged(); jumps and animated moves are driven here on the process Clock, so holders and
// tests see the same positions the view shows.
#include <QEasingCurve>
#include <QObject>
#include <optional>

#include "utils/clock.h"

class PageController : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    explicit PageController(int initialPage, QObject* parent = nullptr);
    ~PageController() override;

    // The page a view starts on when it attaches (moved by jumps made without a view).
    int initialPage() const { return initialPage_; }
    // A page view is attached.
    bool hasClients() const { return attached_; }
    // The position in pages (fractional while dragging or animating); none without a view.
    std::optional<double> page() const;

    // A page view attaches (the first one starts at initialPage) and detaches; the controller
    // keeps its position while any view is attached.
    void attach();
    void detach();
    // The view's position changed (drag). Stops a running animation.
    void setPage(double page);

    void jumpToPage(int page);
    // Moves to `page` over `durationMs` along `curve`; without a view it jumps.
    void animateToPage(int page, int durationMs, const QEasingCurve& curve);
    bool isAnimating() const { return bool(frame_); }

    // Ease-in (cubic 0.42, 0, 1, 1).
    static QEasingCurve easeIn();
    // Ease (cubic 0.25, 0.1, 0.25, 1).
    static QEasingCurve ease();

signals:
    void pageChanged();

private:
    void stopAnimation();
    void frame();

    int initialPage_ = 0;
    bool attached_ = false;
    int views_ = 0;
    double page_ = 0;
    // Running animation.
    double from_ = 0;
    double to_ = 0;
    qint64 startMs_ = 0;
    int durationMs_ = 0;
    QEasingCurve curve_;
    ClockTimerHandle frame_;
    quint64 animationId_ = 0;
};
