#pragma once
// The interactive franchise graph: one plane layout seen through the globe lens. Dragging pans
// (a fast release flings), the wheel zooms at the cursor (and is taken, so nothing behind scrolls),
// a pinch (two fingers on a touch screen, or a touchpad's zoom gesture) zooms at its centre; a tap on a card opens that title (the current title's card flies
// back to it), a tap on a route flies to the title it leads to.
//
// Cards are the catalogue's grid cards (160 by 256, year badge, filled background) rendered into
// cached pictures at the device pixel ratio (plus half and quarter sizes), again when their title
// state notifies, their poster changes or the theme changes; the view paints them, largest angle
// first, at the rim fade, and finds the card under a tap itself (topmost card with a fade of at
// least 0.5). Rendering a card takes milliseconds, so between frames the view renders the cards a
// pan or a zoom out could bring into view next, nearest first, with their half and quarter
// pictures, a few milliseconds at a time; a frame renders only a card it meets that is still
// missing or out of date. Routes, bounds, dashes and resampled points are made once per layout; a
// frame only projects into reused buffers and paints what meets the view: routes whose plane
// bounds lie wholly beyond the rim or beside the view are neither projected nor stroked, a route
// that crosses the view projects and strokes only the pieces that meet it, a link projects only
// the dashes that may show (and its two ends), and cards outside the view or behind the globe are
// not drawn. Lines go through FranchiseRouteStroker (a long wide line is stroked strip by strip,
// to the same picture). The globe (its gradient and outline depend only on the view's size and
// the theme) is drawn once into a picture and reused until either changes.
//
// The lens bends the plane round the view centre, so a pan or a zoom moves every point by a
// different amount: a picture of the routes or cards taken at one view cannot be moved or scaled
// into the next one without changing what is shown, and none is kept.
//
// Motion (fling and flights) runs on the kit's FrameTicker with the Clock's time; a new layout, the
// wheel and a drag start stop it. Zoom stays within 0.3 to 2.4.
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QHash>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QStaticText>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "anime_description_page/franchise/layout/franchise_plane_layout.h"
#include "anime_description_page/franchise/layout/franchise_routes.h"
#include "anime_description_page/franchise/layout/globe_lens.h"
#include "anime_description_page/franchise/widgets/franchise_route_stroker.h"
#include "components/animation/velocity_sampler.h"

class AnimeGridCard;
class FranchiseProvider;
class QPainter;
class QTouchEvent;
struct MyTheme;

class FranchiseGraphView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinZoom = 0.3;
    static constexpr double kMaxZoom = 2.4;
    static constexpr double kWheelScale = 400;      // zoom × e^(−dy / 400)
    static constexpr double kWheelNotch = 100;      // logical pixels of one wheel notch
    static constexpr double kFlingMinSpeed = 60;    // logical pixels per second
    static constexpr double kFlingStopSpeed = 8;    // plane units per second
    static constexpr double kFlingDecay = 0.92;     // per 1/60 s
    static constexpr double kEdgeStop = 0.5;
    static constexpr qint64 kFlightMs = 480;
    static constexpr int kCardWidth = 160;
    static constexpr int kCardHeight = 256;
    static constexpr int kWarmUpSliceMs = 4;        // card rendering per idle slice

    using OpenCallback = std::function<void(const FranchiseNode& node)>;

    FranchiseGraphView(FranchiseProvider* holder, double initialZoom, OpenCallback onOpen, QWidget* parent = nullptr);
    ~FranchiseGraphView() override;

    // Shows a layout; a different object than the present one is a new layout (the current title
    // keeps its place on screen).
    void setPlaneLayout(std::shared_ptr<const FranchisePlaneLayout> layout);
    // Flies back to the current title at the initial zoom.
    void recenter();

    // What the view shows now (for the page and tests).
    QPointF center() const { return center_; }
    double zoom() const { return zoom_; }
    QPointF velocity() const { return velocity_; }
    bool isTicking() const { return tickerId_ != 0; }
    bool isFlying() const { return flight_.has_value(); }
    const GlobeLens& lens() const { return lens_; }
    const QList<FranchiseRoute>& routes() const { return routes_; }
    // Whether a title's card has an up-to-date picture.
    bool isCardReady(qint64 id) const;
    // Where a title's card centre is on screen now, if it is shown.
    std::optional<QPointF> cardCenterOnScreen(qint64 id) const;

    // What the last paint spent where (for the frame benchmark).
    struct FrameCost {
        qint64 projectNs = 0; // nodes projected and ordered
        qint64 globeNs = 0;
        qint64 linksNs = 0;   // link routes: dashes, arrows, start dots, labels
        qint64 treesNs = 0;   // tree routes: lines, arrows, labels
        qint64 cardsNs = 0;   // card pictures drawn, with any rendered or scaled for this frame
        qint64 strokeNs = 0;  // of links and trees: the route lines' strokes alone
        int cardsDrawn = 0;
        int cardsRendered = 0;  // rendered afresh inside the frame
        int picturesScaled = 0; // half or quarter pictures made inside the frame
        int routesStroked = 0;
        int stripsStroked = 0;  // strips of wide strokes laid onto the frame
        int dashesStroked = 0;
    };
    const FrameCost& lastFrameCost() const { return cost_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Card;
    struct Flight {
        QPointF from;
        QPointF to;
        double fromZoom = 1;
        double toZoom = 1;
        std::optional<qint64> startMs;
    };
    struct Shown {
        int node;      // index into the layout's nodes
        GlobePoint at;
        double fade;
    };

    QPointF home() const;
    QPointF clamped(QPointF p) const;
    void zoomAt(QPointF screenPoint, double zoom);
    void flyTo(QPointF target, double targetZoom);
    void ensureTicking();
    void stopTicker();
    void stopMotion();
    void onTick(qint64 nowMs);
    void rebuildLens();
    void project();
    void onTap(QPointF pos);
    void handleTouch(QTouchEvent* event);
    void mouseFromTouch(QEvent::Type type, QPointF pos);
    void onCardTap(const FranchisePlaneNode& node);
    Card& cardFor(const FranchisePlaneNode& node);
    void renderCard(Card& card);
    const QPixmap& pictureFor(Card& card, double width);
    const QPixmap& smallerPicture(Card& card, int divisor);
    void warmUpCards();

    void paintGlobe(QPainter& p, const MyTheme& theme);
    void drawGlobe(QPainter& p, const MyTheme& theme) const;
    void paintRoute(QPainter& p, int index, const MyTheme& theme);
    void paintRouteLines(QPainter& p, const FranchiseRoute& route, const QColor& color, const MyTheme& theme);
    void paintRouteLabel(QPainter& p, const FranchiseRoute& route, const QColor& color, const MyTheme& theme);

    FranchiseProvider* holder_;
    double initialZoom_;
    OpenCallback onOpen_;
    std::shared_ptr<const FranchisePlaneLayout> layout_;
    QList<FranchiseRoute> routes_;
    std::vector<QRectF> routeBounds_; // plane bounds of each route's painted points
    QRectF bounds_;
    GlobeLens lens_;
    QPointF center_;
    double zoom_;
    double startZoom_ = 1;
    QPointF velocity_;
    bool dragging_ = false;
    bool pressed_ = false;
    QPointF pressPos_;
    QPointF lastPos_;
    VelocitySampler sampler_;
    std::optional<qint64> lastTickMs_;
    std::optional<Flight> flight_;
    int tickerId_ = 0;
    std::optional<QPointF> pinchFocus_;
    std::optional<double> pinchStartDistance_;

    QHash<qint64, std::shared_ptr<Card>> cards_;
    QTimer warmUp_;
    std::vector<std::pair<double, int>> warmUpOrder_; // reused: plane distance, node index
    std::vector<Shown> shown_;           // cards drawn this frame, bottom first
    std::vector<GlobePoint> projected_;  // reused per route
    std::vector<quint8> beyond_;         // reused per route: the sides of the view each point lies beyond
    std::vector<QPointF> line_;          // reused per route
    // One style of a route's line (its fade and size key) and its pieces, reused from route to
    // route and frame to frame.
    struct Bucket {
        int key = 0;
        FranchiseStrokeRuns runs;
    };
    std::vector<Bucket> buckets_;
    std::size_t bucketCount_ = 0;
    FranchiseRouteStroker stroker_;
    QHash<int, QStaticText> labels_;
    QFont labelFont_;
    struct GlobeKey {
        QSize size;
        double dpr = 0;
        QRgb card = 0;
        QRgb background = 0;
        QRgb outline = 0;
        bool operator==(const GlobeKey&) const = default;
    };
    GlobeKey globeKey_;
    QImage globe_;
    FrameCost cost_;
    bool painting_ = false;
};
