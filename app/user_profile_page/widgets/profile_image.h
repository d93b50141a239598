#pragma once
// The avatar every screen shows for a person: a round picture in a ring of the person's two rank
// colours (grey without them), with an optional crown over its upper-left rim. A reference that is
// absent or one of "0" … "10" is a built-in avatar; anything else is an address on the network
// (http and https only; other schemes show the ring empty).
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QList>
#include <QPointer>
#include <QPainterPath>
#include <QRectF>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "utils/account/user_rank.h"

class CustomAppFocusNode;
class KitAnimationController;

namespace BuiltInPictures {
// Whether `reference` names a built-in avatar (absent, or "0" … "10").
bool isDefaultAvatar(const std::optional<QString>& reference);
// The built-in avatar `id` ("0" … "10"; anything else gives "0") at `size` pixels: the asset
// "assets/images/<id>.jpg" when the build carries it, else our own drawing.
QImage avatar(const QString& id, int size);
// The sibling product's logo ("assets/images/quillory_logo.png", or our own drawing).
QImage quilloryLogo(int size);
} // namespace BuiltInPictures

// Where an avatar reference takes its picture from: absent or "0" … "10" name a built-in picture
// (asset "assets/images/<id>.jpg"); anything else is an address, loaded only over http or https
// (any other text shows the ring empty). No asset path is ever built from other text.
struct AvatarReference {
    enum class Source { BuiltIn, Network, None };
    Source source = Source::None;
    QString builtInId; // BuiltIn: "0" … "10"
    QUrl url;          // Network: the http(s) address

    static AvatarReference of(const std::optional<QString>& reference);
    // ":/images/<id>.jpg" for a built-in picture, else empty.
    QString assetPath() const;
};

// The crown's outline and paint. Shape lists carry five numbers: height factor, width factor, base
// width, depth, roundness.
class CrownPainter {
public:
    static constexpr QRgb kBaseColor = 0xFFFFCD00;
    static constexpr int kShapeLength = 5;

    CrownPainter(qreal depth, qreal baseWidth, qreal roundness) : depth(depth), baseWidth(baseWidth), roundness(roundness) {}

    qreal depth;
    qreal baseWidth;
    qreal roundness;

    // A crown is drawn only for exactly five finite numbers; anything else draws nothing.
    static bool isDrawable(const QList<double>& shape);
    // The closed outline in a `w` by `h` box: base band, right point, right valley, middle point,
    // left valley, left point.
    static QPainterPath path(qreal w, qreal h, qreal baseWidth, qreal depth, qreal roundness);
    // Shadow, gradient fill and outline stroke in a `w` by `h` box at the painter's origin.
    void paint(QPainter& p, qreal w, qreal h) const;
};

// The crown painted into `w` by `h` (kept for the callers that paint it themselves).
void paintCrown(QPainter& p, qreal w, qreal h, qreal baseWidth, qreal depth, qreal roundness);

// A crown of `shape` in a box of `boxWidth` by `boxHeight`: a crown of (width factor × box width)
// by (height factor × box height) placed at `alignment`, the whole box turned by `rotation`
// (radians) about its centre when given. The widget is as large as the turned box needs; the box
// sits at its centre. Nothing is drawn for a shape that is not exactly five finite numbers.
class Crown : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kAvatarTilt = -0.3490658503988659; // −20°

    Crown(QList<double> shape, std::optional<qreal> rotation, Qt::Alignment alignment, qreal boxHeight,
          qreal boxWidth, QWidget* parent = nullptr);
    bool isRotated() const { return rotation_.has_value(); }
    bool drawsCrown() const { return CrownPainter::isDrawable(shape_); }
    // The box's offset inside the widget (the widget grows around a turned box).
    QPointF boxOffset() const;
    // The crown's rectangle inside the (unturned) box.
    QRectF crownRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> shape_;
    std::optional<qreal> rotation_;
    Qt::Alignment alignment_;
    QSizeF box_;
};

// The round avatar (see the top of this file). The ring: the rank's two colours as a diagonal
// gradient, or grey without both. Inside: the built-in picture, or the network picture decoded at
// ImageExtension::cacheSize of the size (the surface colour while it loads; after a failure the
// build's fallback avatar picture; after that fails too, nothing). A crown shape of exactly five
// finite numbers puts a Crown (a/3 by a/3, tilted −20°) over the upper-left rim, outside the
// avatar's box: it is a sibling widget that follows the avatar.
class ProfileImage : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kDefaultRingWidth = 3.5;
    enum class PictureState { Loading, Loaded, Failed };

    ProfileImage(std::optional<QString> imageUrl, qreal size, std::optional<qreal> ringWidth = std::nullopt,
                 std::optional<UserRank> rank = std::nullopt, QList<double> crown = {}, QWidget* parent = nullptr);
    ~ProfileImage() override;
    bool isDefault() const { return BuiltInPictures::isDefaultAvatar(imageUrl_); }
    const std::optional<QString>& imageUrl() const { return imageUrl_; }
    bool hasPicture() const { return !picture_.isNull(); }
    bool hasTwoColourRing() const;
    PictureState pictureState() const { return state_; }
    // The address the shown picture came from (the fallback picture after a failure).
    QUrl pictureUrl() const { return shownUrl_; }
    // The crown beside the avatar, when one is drawn.
    Crown* crown() const { return crownWidget_; }
    QSize sizeHint() const override { return {int(size_), int(size_)}; }
    // How many times the avatar was drawn afresh (repaints of an unchanged avatar only copy it).
    int renders() const { return renders_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void loadNetwork(const QUrl& url, bool fallback);
    void placeCrown();
    void paintAvatar(QPainter& p) const;

    std::optional<QString> imageUrl_;
    qreal size_;
    qreal ring_;
    std::optional<UserRank> rank_;
    QList<double> crown_;
    QImage picture_;
    PictureState state_ = PictureState::Loading;
    QUrl shownUrl_;
    QPointer<Crown> crownWidget_;
    QPixmap painted_;
    QString paintedKey_;
    int renders_ = 0;
};

// The avatar's loading skeleton: the rankless ring and a spinning indicator inside.
class ProfileImagePlaceholder : public QWidget {
    Q_OBJECT
public:
    ProfileImagePlaceholder(qreal size, qreal ringWidth, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {int(size_), int(size_)}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal size_;
    qreal ring_;
    int angle_ = 0;
    int timer_ = 0;
};

// The avatar as a rounded square (radius 8) for the desktop side bar: the rank ring (grey without
// both colours), the built-in picture ("0" when absent) or the network picture, which fades in
// from transparent once it has arrived; a tap runs `onTap` (without one the square lets mouse
// events through to what holds it).
class RectangularProfileImage : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 8;
    static constexpr int kFadeInMs = 700;

    RectangularProfileImage(std::optional<QString> imageUrl, qreal width, qreal height, qreal ringWidth,
                            std::optional<UserRank> rank, std::function<void()> onTap = {}, QWidget* parent = nullptr);
    bool hasPicture() const { return !picture_.isNull(); }
    bool hasTwoColourRing() const { return rank_ && rank_->firstColor && rank_->secondColor; }
    // How far the picture has faded in (1 for a built-in picture).
    qreal pictureOpacity() const;
    QSize sizeHint() const override { return {int(w_), int(h_)}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    qreal w_, h_, ring_;
    std::optional<UserRank> rank_;
    std::function<void()> onTap_;
    QImage picture_;
    KitAnimationController* fade_ = nullptr;
};

// A 58-high tile: icon, label and, when given, a divider and a value box; taps run `onTap`. The
// selected tile has an accent border and divider and a lit icon; a change of the selected state
// moves there over 250 ms (ease-in). The widget keeps a 4-pixel band above and to the right of the
// tile for the badge, which stands that far beyond the tile's top-right corner.
class ProfileIconButton : public QWidget {
    Q_OBJECT
public:
    ProfileIconButton(QString icon, std::function<void()> onTap, QString label, std::optional<QString> value = {},
                      bool selected = false, QWidget* parent = nullptr);
    static constexpr int kTileHeight = 58;
    static constexpr int kBottomMargin = 20;
    static constexpr int kBadgeOverhang = 4;
    static constexpr int kSelectMs = 250;
    QString label() const { return label_; }
    // The tile inside the widget.
    QRectF tileRect() const;
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // How lit the tile is now (0 … 1; moves over 250 ms after setSelected).
    qreal selection() const;
    // The keyboard focus node the tile carries (the tile takes the focus with it).
    void setFocusNode(CustomAppFocusNode* node);
    std::optional<QString> value() const { return value_; }
    void setValue(std::optional<QString> value);
    // A small accent card at the tile's top-right corner (none without a text).
    std::optional<QString> badge() const { return badge_; }
    void setBadge(std::optional<QString> badge);
    // Where the badge is drawn (empty without one).
    QRectF badgeRect() const;
    QSize sizeHint() const override { return {300, kTileHeight + kBottomMargin}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A tile with a tap takes the keyboard focus (Tab); Enter, Return or Space taps it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString icon_, label_;
    std::optional<QString> value_;
    std::optional<QString> badge_;
    std::function<void()> onTap_;
    bool selected_;
    KitAnimationController* selection_;
};

// The skeleton of a ProfileIconButton: the same frame (background at 60 %, border in the body
// text colour at 20 %), icon and label, and, when a value text is given, the divider and a
// shimmering one-line block sized by that text; no taps; the same 20 below.
class ProfileIconButtonPlaceholder : public QWidget {
    Q_OBJECT
public:
    ProfileIconButtonPlaceholder(QString icon, QString label, std::optional<QString> value = {}, QWidget* parent = nullptr);
    QString label() const { return label_; }
    // The value's shimmering block (null without a value text).
    QWidget* valueBlock() const { return valueBlock_; }
    QRectF tileRect() const;
    QSize sizeHint() const override { return {300, ProfileIconButton::kTileHeight + ProfileIconButton::kBottomMargin}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qreal valueWidth() const;
    QString icon_, label_;
    std::optional<QString> value_;
    QWidget* valueBlock_ = nullptr;
};

// The same tile over caller-supplied parts (icon, label, optional value), no lit state; tappable
// only with a tap action; an optional badge 4 beyond the tile's top-right corner (the widget then
// keeps a 4-pixel band above and to the right of the tile for it).
class ProfileIconWidgetButton : public QWidget {
    Q_OBJECT
public:
    ProfileIconWidgetButton(QWidget* icon, std::function<void()> onTap, QWidget* label, QWidget* value = nullptr,
                            std::optional<QString> badge = {}, QWidget* parent = nullptr);
    bool isTappable() const { return bool(onTap_); }
    // The tile inside the widget.
    QRectF tileRect() const;
    // Where the badge is drawn (empty without one).
    QRectF badgeRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont badgeFont() const;
    std::function<void()> onTap_;
    std::optional<QString> badge_;
    QWidget* value_ = nullptr;
};
