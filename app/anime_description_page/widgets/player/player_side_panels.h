#pragma once
// The side panels that slide in over the player: the dubs list and the trailers list (from the
// left edge, dismissed by a right-to-left swipe) and the casting panel (at the right edge,
// dismissed by a left-to-right swipe). Each is open while its flag of the player interface state
// is on; its width runs to the open width or to 0 over 250 ms. A panel places itself over its
// parent (full height, at its edge) and follows the parent's size.
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "anime_description_page/widgets/player/player_page_holders.h"

class DubListTile;
class KitAnimationController;
class QVBoxLayout;
class SmoothScrollArea;

class PlayerSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSlideMs = 250;
    static constexpr int kSwipeDistance = 48;

    // The panel's width now (0 … its open width).
    int currentWidth() const;
    int openWidth() const { return openWidth_; }
    bool isOpen() const;
    // A horizontal swipe over the panel from `from` to `to` (in panel coordinates).
    void swipe(QPointF from, QPointF to);

protected:
    PlayerSidePanel(PlayerPageHolders holders, int openWidth, Qt::Edge edge, QWidget* parent);

    virtual bool flag() const = 0;
    virtual void dismiss() = 0;
    // Builds or updates the content while the panel is open.
    virtual void refreshContent() = 0;
    // Call once the subclass is constructed.
    void start();
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    PlayerPageHolders holders_;

private:
    void sync();
    void place();
    void watchChildren(QObject* root);

    int openWidth_;
    Qt::Edge edge_;
    KitAnimationController* slide_;
    QWidget* content_ = nullptr;
    QPointF pressAt_;
    bool pressed_ = false;
};

class PlayerDubsList : public PlayerSidePanel {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static constexpr qint64 kRowAnimationMs = 500;
    static constexpr int kBottomSpace = 20;

    explicit PlayerDubsList(PlayerPageHolders holders, QWidget* parent = nullptr);
    // The rows in list order.
    QList<DubListTile*> rows() const;

protected:
    bool flag() const override;
    void dismiss() override;
    void refreshContent() override;

private:
    SmoothScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QHash<qint64, QPointer<DubListTile>> rows_;
};

class PlayerSectionTrailersList : public PlayerSidePanel {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kBottomSpace = 50;

    explicit PlayerSectionTrailersList(PlayerPageHolders holders, QWidget* parent = nullptr);

protected:
    bool flag() const override;
    void dismiss() override;
    void refreshContent() override;

private:
    int shownCount_ = -1;
};

class PlayerSectionCastMenu : public PlayerSidePanel {
    Q_OBJECT
public:
    static constexpr int kWidth = 350;

    explicit PlayerSectionCastMenu(PlayerPageHolders holders, QWidget* parent = nullptr);
    // What the open panel shows: "devices", "controls" or "" (nothing).
    QString shownPart() const { return shown_; }

protected:
    bool flag() const override;
    void dismiss() override;
    void refreshContent() override;

private:
    QString shown_;
};
