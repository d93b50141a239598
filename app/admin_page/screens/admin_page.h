#pragma once
// The administration console ("/adminka", administrators only): the app bar "ADMINISTRATION" over a
// vertical pager of five full-screen pages — welcome, donations, comment moderation, user
// moderation, advert test — with two buttons docked at the bottom centre, "up" (disabled on the
// first page) and "down" (disabled on the last), 60 × 38 each, 2 apart, that move one page over
// 300 ms. Only the page on screen (and one passing by while the pager moves) exists, so the comment
// and user pages drop their lists when they leave and load them again when they come back; the
// donation list is app-lifetime.
//
// The welcome page: a large gold icon (180, #D4AF37) in the centre and "Добро пожаловать!" 300
// pixels below the centre line; above them a small money sign (30) falls again and again: every
// 3 s cycle takes the next of three signs and a new horizontal offset in [-50, -10); at progress t
// its left edge is at width / 2 − 15 + offset, its top edge at (height / 2 − 30) · t − 50, and its
// opacity is 1 − t.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class AdminPageProvider;
class KitAnimationController;
class PagerView;
class QLabel;

class AdminWelcomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 3000;
    static constexpr int kBigIconSize = 180;
    static constexpr int kIconSize = 30;
    static constexpr int kTextBelowCentre = 300;
    static constexpr int kSignCount = 3;
    // The console's up and down buttons float over the page's bottom (38 high, 16 above the
    // edge): on a short window the text stays this far above the bottom, clear of them.
    static constexpr int kBottomClearance = 38 + 16 + 8;

    explicit AdminWelcomeScreen(QWidget* parent = nullptr);
    ~AdminWelcomeScreen() override;

    // Where the falling sign is drawn at progress `t` in a page of `size`, and its opacity.
    static QRectF fallingIconRect(const QSizeF& size, double offset, double t);
    static double fallingIconOpacity(double t);
    // A random offset in [-50, -10) for a uniform `u` in [0, 1).
    static double offsetFor(double u) { return 40 * u - 50; }

    double progress() const;
    double offset() const { return offset_; }
    int signIndex() const { return sign_; }
    QRectF iconRect() const { return fallingIconRect(size(), offset_, progress()); }
    QLabel* welcomeText() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void nextCycle();
    KitAnimationController* fall_;
    double offset_ = 0;
    int sign_ = 0;
    QLabel* text_;
};

// One of the two docked buttons: a rounded box with a chevron pointing up or down.
class AdminMoveButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 60;
    static constexpr int kHeight = 38;
    AdminMoveButton(bool up, std::function<void()> onPressed, QWidget* parent = nullptr);
    void setEnabledState(bool enabled);
    bool isUp() const { return up_; }
    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool up_;
    std::function<void()> onPressed_;
};

class AdminPage : public QWidget {
    Q_OBJECT
public:
    enum Page { WelcomePage = 0, DonationsPage = 1, CommentsPage = 2, UsersPage = 3, AdsPage = 4 };
    static constexpr int kButtonGap = 2;
    static constexpr int kButtonsBottom = 16;

    explicit AdminPage(QWidget* parent = nullptr);
    ~AdminPage() override;

    AdminPageProvider* provider() const { return provider_.get(); }
    PagerView* pager() const { return pager_; }
    AdminMoveButton* upButton() const { return up_; }
    AdminMoveButton* downButton() const { return down_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildPage(int page);
    void pageMoved();
    void refresh();
    void placeButtons();

    std::unique_ptr<AdminPageProvider> provider_;
    PagerView* pager_ = nullptr;
    QWidget* buttons_ = nullptr;
    AdminMoveButton* up_ = nullptr;
    AdminMoveButton* down_ = nullptr;
};
