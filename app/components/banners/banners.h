#pragma once
// The banners: full-area placeholders screens show instead of their content when there is
// nothing to show or nothing can be shown. Each has one illustration (icons in tints of the
// foreground colour) and one text; the two connectivity banners add a retry control. A banner
// decides nothing about when it is shown: the screen that owns it does.
#include <QPointer>
#include <QWidget>

class ConnectivityProvider;
class KitText;
class TvNoiseBox;

// The layout shared by the two connectivity banners: as wide as its place; as high as the window
// less 56 and, when the phone bottom bar is shown, less the bar (never below 0); 24 pixels of
// space left and right and, at the bottom, 10 plus the bar's height when it is shown. Inside, a
// column sharing the height 4 : 3 : 2 between the picture with its text (top centre), the retry
// control (centred) and the contact button (bottom centre), when there is one. The picture with
// its text and the contact button are scaled down to fit their part when it is too small for them.
class ConnectivityBannerLayout : public QWidget {
    Q_OBJECT
public:
    ConnectivityBannerLayout(QWidget* content, QWidget* retry, QWidget* contact = nullptr, QWidget* parent = nullptr);

    static double heightFor(double windowHeight, bool hasBottomBar, double bottomBarHeight);
    static double bottomPaddingFor(bool hasBottomBar, double bottomBarHeight);
    QSize sizeHint() const override;

private:
    void updateHeight();
    class QVBoxLayout* layout_;
};

// The retry control: a progress indicator while the connectivity holder checks, otherwise a round
// refresh button that starts a check (without a holder: a button that does nothing).
class ConnectivityRetryControl : public QWidget {
    Q_OBJECT
public:
    explicit ConnectivityRetryControl(ConnectivityProvider* connectivity, QWidget* parent = nullptr);
    bool showsProgress() const;
    QWidget* retryButton() const { return button_; }

private:
    void rebuild();
    QPointer<ConnectivityProvider> connectivity_;
    QWidget* button_;
    QWidget* progress_;
};

class NoInternetConnectionBanner : public QWidget {
    Q_OBJECT
public:
    explicit NoInternetConnectionBanner(ConnectivityProvider* connectivity = nullptr, QWidget* parent = nullptr);
};

class ServerNotReachableBanner : public QWidget {
    Q_OBJECT
public:
    explicit ServerNotReachableBanner(ConnectivityProvider* connectivity = nullptr, QWidget* parent = nullptr);
};

class NothingFoundBanner : public QWidget {
    Q_OBJECT
public:
    explicit NothingFoundBanner(QWidget* parent = nullptr);
};

class ResourceNotFoundBanner : public QWidget {
    Q_OBJECT
public:
    explicit ResourceNotFoundBanner(const QString& text, QWidget* parent = nullptr);
};

class UnauthorizedBanner : public QWidget {
    Q_OBJECT
public:
    explicit UnauthorizedBanner(const QString& text, QWidget* parent = nullptr);
};

class UserSearchBanner : public QWidget {
    Q_OBJECT
public:
    explicit UserSearchBanner(QWidget* parent = nullptr);
};

class NoDownloadsBanner : public QWidget {
    Q_OBJECT
public:
    explicit NoDownloadsBanner(QWidget* parent = nullptr);
};

class NoDubsBanner : public QWidget {
    Q_OBJECT
public:
    explicit NoDubsBanner(bool animateNoise, QWidget* parent = nullptr);
    void setAnimateNoise(bool animate);
    TvNoiseBox* noise() const { return noise_; }

private:
    TvNoiseBox* noise_;
};

// The notice that a title is licensed in the user's region (a card with a red strip).
class AnimeLicensedBanner : public QWidget {
    Q_OBJECT
public:
    explicit AnimeLicensedBanner(QWidget* parent = nullptr);
    static QString heading();
    static QString text();

protected:
    void paintEvent(QPaintEvent* event) override;
};
