#pragma once
// The full-screen screenshot gallery and the single-picture viewer. Both sit on a black backdrop,
// zoom between "whole picture" and three times "covering", hide their controls on a tap, and close
// on a long or quick vertical drag (a short slow drag springs back).
#include <QImage>

#include "components/animation/hero_flight.h"
#include "components/icons/app_icons.h"
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QWidget>
#include <functional>

class KitAnimationController;
class KitIconButton;
class QGraphicsOpacityEffect;
class QNetworkAccessManager;

namespace ViewerDrag {
inline constexpr qreal kCloseDistance = 120;
inline constexpr qreal kCloseSpeed = 800; // px/s
inline constexpr qreal kZoomedScale = 1.01;
// Backdrop opacity for a drag offset: 1 at rest, 0.2 from 300 px.
qreal opacity(qreal offset);
// Picture scale for a drag offset: 1 at rest, 0.85 from 150 px.
qreal scale(qreal offset);
// Whether the end of a drag closes the viewer.
bool closes(qreal offset, qreal velocity);
// Whether drags are ignored at a stored zoom scale.
bool ignored(qreal zoomScale);
} // namespace ViewerDrag

namespace GalleryStrip {
inline constexpr qreal kDotExtent = 24;
// The dot strip's scroll offset that centres dot `index` on a screen `width` wide.
qreal offset(int index, qreal width, qreal maxExtent);
} // namespace GalleryStrip

// What both viewers share: backdrop, drag-to-close with spring-back, tap to toggle the controls.
class PictureViewerBase : public QWidget {
    Q_OBJECT
public:
    // Opened from the page, a viewer fades in over this time and out again when it closes.
    static constexpr qint64 kTransitionMs = 1000;
    // A short slow drag springs back over this time.
    static constexpr qint64 kSpringBackMs = 200;
    static constexpr qreal kControlIconSize = 26;
    static constexpr qreal kControlBoxSize = 44;
    static constexpr qreal kErrorIconSize = 48;
    // The controls fade between shown and hidden over this time; hidden ones take no taps.
    static constexpr qint64 kControlsFadeMs = 200;

    explicit PictureViewerBase(QWidget* parent = nullptr);
    // Starts the fade-in of a viewer opened over a page; its close then fades it out before its
    // route goes. A viewer that never faded in shows and closes at once.
    void fadeIn();
    // How far the viewer has faded in: 0 hidden … 1 fully shown.
    double appearance() const;
    qreal dragOffset() const { return dragOffset_; }
    qreal backdropOpacity() const { return ViewerDrag::opacity(dragOffset_); }
    qreal zoomScale() const { return zoomScale_; }
    bool controlsVisible() const { return controlsVisible_; }
    // How far the controls are shown: 0 hidden … 1 fully shown (follows the fade).
    double controlsOpacity() const;
    bool isClosed() const { return closed_; }
    // Gesture steps (also driven by tests).
    void dragBy(qreal dy);
    void endDrag(qreal velocity);
    void endZoom(qreal scale);
    void toggleControls();
    void closeViewer();
    // The view's zoom: 1 shows the whole picture; up to three times the covering zoom.
    qreal viewZoom() const { return viewZoom_; }
    // The shared element's tag: a viewer that fades in over a page flies the page's element of the
    // same tag to its picture, and back when it closes.
    void setHeroTag(const QString& tag) { heroTag_ = tag; }
    QString heroTag() const { return heroTag_; }
    // The flight running now (none between flights).
    HeroFlight* heroFlight() const { return heroFlight_; }
    // Where the picture of `imageSize` is drawn now (the viewer's coordinates).
    QRectF pictureRect(const QSizeF& imageSize, int quarterTurns = 0) const;

signals:
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintBackdrop(QPainter& p);
    // The picture shown now (for zoom limits).
    virtual QImage shownImage() const = 0;
    virtual int shownTurns() const { return 0; }
    void paintPicture(QPainter& p, const QImage& image, int quarterTurns, bool smooth);
    virtual void controlsChanged() {}
    // A white icon button of the viewer's controls (it fades with them).
    KitIconButton* controlButton(const AppIconData& icon, std::function<void()> onPressed);

    KitIconButton* closeButton_ = nullptr;

private:
    qreal dragOffset_ = 0;
    qreal zoomScale_ = 1.0;
    qreal viewZoom_ = 1.0;
    bool controlsVisible_ = true;
    void zoomTo(qreal zoom);
    qreal maxViewZoom() const;
    void applyAppearance(double value);
    void applyControlsOpacity(double value);
    void removeRoute();
    // Starts the flight between the page's element and the picture (`in` towards the picture).
    void flyHero(bool in, qint64 durationMs);
    QString heroTag_;
    QPointer<HeroFlight> heroFlight_;
    bool flewIn_ = false;
    bool closed_ = false;
    bool fades_ = false;
    KitAnimationController* reset_ = nullptr;
    KitAnimationController* appear_ = nullptr;
    KitAnimationController* controlsFade_ = nullptr;
    QList<KitIconButton*> controlButtons_;
    QPointer<QGraphicsOpacityEffect> fadeEffect_;
    QPointF pressAt_;
    qint64 lastMoveMs_ = 0;
    qreal lastY_ = 0;
    qreal velocity_ = 0;
    bool dragging_ = false;
};

class FullScreenScreenshots : public PictureViewerBase {
    Q_OBJECT
public:
    // The dot strip follows a page change over kStripPageMs, controls shown again over kStripShowMs.
    static constexpr qint64 kStripPageMs = 300;
    static constexpr qint64 kStripShowMs = 200;
    // The current page's dot and the previous one change colour over this time.
    static constexpr qint64 kDotColourMs = 300;
    FullScreenScreenshots(QStringList images, int initialIndex, std::function<void(int)> syncRow,
                          QWidget* parent = nullptr);
    int currentIndex() const { return index_; }
    int quarterTurns() const { return turns_; }
    qreal stripOffset() const { return stripOffset_; }
    bool stripPlaced() const { return stripPlaced_; }
    void goTo(int index);
    void rotate();
    bool hasError(int index) const { return errors_.value(index); }
    // The opacity of dot `i`'s white (0.5 for other pages, 1 for the current one, between while the
    // colours change), before the controls' fade.
    double dotAlpha(int i) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void controlsChanged() override;
    QImage shownImage() const override { return loaded_.value(index_); }
    int shownTurns() const override { return turns_; }

private:
    void load(int index);
    // Places the dot strip for the shown page; over `animateMs` once it has been placed.
    void placeStrip(qint64 animateMs = 0);
    QRectF dotRect(int i) const;
    QStringList images_;
    QHash<int, QImage> loaded_;
    QHash<int, bool> errors_;
    int index_ = 0;
    int turns_ = 0;
    qreal stripOffset_ = 0;
    bool stripPlaced_ = false;
    std::function<void(int)> syncRow_;
    KitIconButton* rotate_ = nullptr;
    KitAnimationController* stripAnim_ = nullptr;
    KitAnimationController* dotColour_ = nullptr;
    int previousIndex_ = -1;
};

class ImageFullScreen : public PictureViewerBase {
    Q_OBJECT
public:
    ImageFullScreen(QString imageUrl, QString heroTag, QWidget* parent = nullptr);
    ~ImageFullScreen() override;
    // The built-in avatar asset name, or empty for a network link.
    static QString builtInAsset(const QString& imageUrl);
    bool hasPicture() const { return !image_.isNull(); }
    bool usedFallback() const { return fallback_; }
    QNetworkReply* fallbackReply() const { return fallbackReply_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QImage shownImage() const override { return image_; }

private:
    void startFallback(int attempt);
    QString url_;
    QImage image_;
    bool fallback_ = false;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> fallbackReply_;
};

// Opens a viewer full screen over the current page (fading in over 1 s).
void openFullScreenViewer(QWidget* viewer);
