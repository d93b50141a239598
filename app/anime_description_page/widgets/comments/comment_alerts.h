#pragma once
// The two covers of a comment text. SpoilerAlert: while not revealed the text shows at 10 %
// opacity under a blurred panel labelled "Спойлер"; a click on the panel runs the reveal action
// and the owner then passes revealed = true (the text fades back in over 300 ms). ReportedAlert:
// while shown an opaque panel in the background colour with a report icon and "REPORTED" covers
// the content; a click fades it out over 400 ms, then the end action tells the owner to drop it
// for good. A spoiler cover under it stays.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "components/deferred_sync.h"

class KitAnimationController;
class QGraphicsOpacityEffect;
class QLabel;

class SpoilerAlert : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 300;
    static constexpr double kHiddenOpacity = 0.1;
    static constexpr int kMargin = 4;
    static constexpr int kMinHeight = 44;

    SpoilerAlert(std::function<void()> reveal, QWidget* covered, bool revealed, QWidget* parent = nullptr);
    void setRevealed(bool revealed);
    void setOnReveal(std::function<void()> reveal) { reveal_ = std::move(reveal); }
    bool revealed() const { return revealed_; }
    // The blurred panel (visible while not revealed).
    QWidget* cover() const { return cover_; }
    QWidget* covered() const { return covered_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> reveal_;
    QWidget* covered_;
    QWidget* cover_;
    QGraphicsOpacityEffect* opacity_;
    KitAnimationController* fade_;
    bool revealed_;
};

class ReportedAlert : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 400;
    static constexpr int kMinHeight = 44;

    ReportedAlert(bool shown, std::function<void()> onEnd, QWidget* content, QWidget* parent = nullptr);
    void setShown(bool shown);
    void setOnEnd(std::function<void()> onEnd) { onEnd_ = std::move(onEnd); }
    bool isCovering() const;
    bool isFading() const { return fading_; }
    QWidget* cover() const { return cover_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onEnd_;
    QWidget* content_;
    QWidget* cover_;
    QGraphicsOpacityEffect* opacity_;
    KitAnimationController* fade_;
    bool shown_;
    bool fading_ = false;
};

// The empty-list banner: on narrow layouts an illustration (a large comment outline with a smaller
// bold mark in it) over "Здесь пока нет комментариев"; nothing on wider ones. It follows the
// window's width once the layout pass that resized it is over.
class NoCommentsBanner : public QWidget {
    Q_OBJECT
public:
    explicit NoCommentsBanner(QWidget* parent = nullptr);
    bool showsBanner() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void sync();
    QWidget* content_;
    DeferredSync deferredSync_{this, [this] { sync(); }};
};
