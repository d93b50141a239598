/*
 * Draws a pulsing bar in place of text that is not there yet. The filler text and font size only
 * decide the size hint; painting uses just the widget's rectangle, the theme and the phase t_. The
 * animation exists from show to hide, and each of its steps stores t_ and asks for a repaint.
 */
#include "anime_description_page/widgets/text_placeholder.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

#include "utils/my_theme.h"

namespace text_placeholder_detail {

constexpr qreal kBaseOpacity = 0.6;
constexpr qreal kBackgroundOpacity = 0.2;

// Blends each channel as top * opacity + bottom * (1 - opacity): 0.0 over 1.0 at 0.2 gives 0.8.
// The result keeps the alpha of `bottom`, so the bar stays as translucent as its base colour.
QColor over(const QColor& top, qreal opacity, const QColor& bottom)
{
    return QColor::fromRgbF(top.redF() * opacity + bottom.redF() * (1 - opacity),
                            top.greenF() * opacity + bottom.greenF() * (1 - opacity),
                            top.blueF() * opacity + bottom.blueF() * (1 - opacity), bottom.alphaF());
}

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace text_placeholder_detail

TextPlaceholder::TextPlaceholder(QString text, std::optional<qreal> fontSize, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , fontSize_(fontSize)
    , color_(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

TextPlaceholder::~TextPlaceholder() = default;

qreal TextPlaceholder::fontSize() const
{
    return fontSize_.value_or(MyTheme::current().bodyTextStyle.size);
}

// The font needs a whole pixel size of at least 1, while the height uses the exact size: 18 gives
// 18 * 1.2 + 2.5 = 24.1, rounded up to 25.
QSizeF TextPlaceholder::sizeFor(const QString& text, qreal fontSize)
{
    QFont font(QStringLiteral("Rubik"));
    font.setPixelSize(std::max(1, int(std::lround(fontSize))));
    const QFontMetricsF fm(font);
    return {std::ceil(fm.horizontalAdvance(text)), std::ceil(fontSize * kLineHeight + kExtraHeight)};
}

QSize TextPlaceholder::sizeHint() const
{
    return sizeFor(text_, fontSize()).toSize();
}

bool TextPlaceholder::isAnimating() const
{
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

void TextPlaceholder::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event while the animation still exists must not start a second one.
    if (animation_)
        return;
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(2 * kPeriodMs);
    animation->setStartValue(0.0);
    // One loop takes 4000 ms with its peak halfway, so t_ rises for 2 s and falls for 2 s without
    // a jump where loops meet.
    animation->setKeyValueAt(0.5, 1.0);
    animation->setEndValue(0.0);
    animation->setLoopCount(-1);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        t_ = v.toDouble();
        update();
    });
    animation_ = animation;
    animation->start();
}

void TextPlaceholder::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Clears the QPointer too, which lets the next showEvent() build a new animation. Deleting
    // null is harmless.
    delete animation_.data();
}

void TextPlaceholder::paintEvent(QPaintEvent*)
{
    using namespace text_placeholder_detail;
    const MyTheme& theme = MyTheme::current();
    QColor c = color_.value_or(theme.bodyTextStyle.color);
    c.setAlphaF(c.alphaF() * kBaseOpacity);
    const QColor c2 = over(theme.backgroundColor, kBackgroundOpacity, c);
    // Ends and middle trade places as t_ goes from 0 to 1; at 0.5 both are the same mix and the
    // bar is briefly one flat colour.
    const QColor ends = mix(c, c2, t_);
    const QColor middle = mix(c2, c, t_);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, ends);
    gradient.setColorAt(0.5, middle);
    gradient.setColorAt(1, ends);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}
