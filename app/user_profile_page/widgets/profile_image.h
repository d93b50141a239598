#pragma once
// The avatar every screen shows for a person: a round picture in a ring of the person's two rank
// colours (grey without them), with an optional crown over its upper-left rim. A reference that is
// absent or one of "0" … "10" is a built-in avatar; anything else is an address on the network
// (http and https only; other schemes show the ring empty).
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "utils/account/user_rank.h"

namespace BuiltInPictures {
// Whether `reference` names a built-in avatar (absent, or "0" … "10").
bool isDefaultAvatar(const std::optional<QString>& reference);
// The built-in avatar `id` ("0" … "10"; anything else gives "0") at `size` pixels: the asset
// "assets/images/<id>.jpg" when the build carries it, else our own drawing.
QImage avatar(const QString& id, int size);
// The sibling product's logo ("assets/images/quillory_logo.png", or our own drawing).
QImage quilloryLogo(int size);
} // namespace BuiltInPictures

// The crown outline of a five-number shape (height factor, width factor, base width, depth,
// roundness) painted into `w` by `h`.
void paintCrown(QPainter& p, qreal w, qreal h, qreal baseWidth, qreal depth, qreal roundness);

class ProfileImage : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kDefaultRingWidth = 3.5;

    ProfileImage(std::optional<QString> imageUrl, qreal size, std::optional<qreal> ringWidth = std::nullopt,
                 std::optional<UserRank> rank = std::nullopt, QList<double> crown = {}, QWidget* parent = nullptr);
    bool isDefault() const { return BuiltInPictures::isDefaultAvatar(imageUrl_); }
    bool hasPicture() const { return !picture_.isNull(); }
    bool hasTwoColourRing() const;
    QSize sizeHint() const override { return {int(size_), int(size_)}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> imageUrl_;
    qreal size_;
    qreal ring_;
    std::optional<UserRank> rank_;
    QList<double> crown_;
    QImage picture_;
};

// A 58-high tile: icon, label and, when given, a divider and a value box; taps run `onTap`.
class ProfileIconButton : public QWidget {
    Q_OBJECT
public:
    ProfileIconButton(QString icon, std::function<void()> onTap, QString label, std::optional<QString> value = {},
                      bool selected = false, QWidget* parent = nullptr);
    QString label() const { return label_; }
    std::optional<QString> value() const { return value_; }
    QSize sizeHint() const override { return {300, 58 + 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString icon_, label_;
    std::optional<QString> value_;
    std::function<void()> onTap_;
    bool selected_;
};

// The same tile over caller-supplied parts (icon, label, optional value), no lit state; tappable
// only with a tap action; an optional badge at the top-right corner.
class ProfileIconWidgetButton : public QWidget {
    Q_OBJECT
public:
    ProfileIconWidgetButton(QWidget* icon, std::function<void()> onTap, QWidget* label, QWidget* value = nullptr,
                            std::optional<QString> badge = {}, QWidget* parent = nullptr);
    bool isTappable() const { return bool(onTap_); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
    std::optional<QString> badge_;
    QWidget* value_ = nullptr;
};
