/*
 * Draws and drives a button around one content widget. The setters store a value and then bring
 * layout, text style or painting up to date. Sizes build up from contentSizeHint() through
 * buttonSizeHint() to sizeHint(), and buttonRect() places the shape that painting, child layout
 * and mouse hits share. Mouse and keyboard both end in trigger(). The stored callback decides
 * whether the button reacts; Qt's own enabled flag is not touched here.
 */
#include "components/buttons/kit_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "components/animation/kit_animation.h"

KitButton::KitButton(QWidget* child, std::function<void()> onPressed, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    press_ = new KitAnimationController(200, this);
    connect(press_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSizePolicy(policy);
    // Virtual calls made during construction reach KitButton's own versions, so a subclass's
    // applyTextStyle() or contentSizeHint() takes effect from later calls on.
    setChild(child);
    setOnPressed(std::move(onPressed));
    applyTextStyle();
}

void KitButton::setOnPressed(std::function<void()> onPressed)
{
    onPressed_ = std::move(onPressed);
    const bool reactive = bool(onPressed_);
    setFocusPolicy(reactive ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(reactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Ends a highlight still showing at once, as a button without a callback has no press to show.
    if (!reactive)
        press_->setValue(0);
    applyTextStyle();
    update();
}

void KitButton::setChild(QWidget* child)
{
    // Deletion is deferred because the content may be replaced from within one of its own event
    // handlers. Passing the current child again keeps it.
    if (child_ && child_ != child)
        child_->deleteLater();
    child_ = child;
    if (child) {
        child->setParent(this);
        // Clicks on the content must reach the button, which does the press handling.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt hides a widget when it moves to a new parent, so it has to be shown again.
        child->show();
    }
    applyTextStyle();
    updateGeometry();
    // The button's own size may not change, and Qt then sends no resize event. The null event lays
    // the child out again without going through the base class.
    resizeEvent(nullptr);
}

void KitButton::setColor(std::optional<QColor> color)
{
    color_ = color;
    update();
}

void KitButton::setRadius(std::optional<double> radius)
{
    radius_ = radius;
    update();
}

void KitButton::setPadding(const QMargins& padding)
{
    padding_ = padding;
    updateGeometry();
    resizeEvent(nullptr);
}

void KitButton::setMargin(const QMargins& margin)
{
    margin_ = margin;
    updateGeometry();
    resizeEvent(nullptr);
}

void KitButton::setElevation(double elevation, double focusElevation)
{
    elevation_ = elevation;
    focusElevation_ = focusElevation;
    update();
}

void KitButton::setTextStyle(double size, int weight)
{
    textSize_ = size;
    textWeight_ = weight;
    applyTextStyle();
}

void KitButton::setKeepLookWhenInert(bool keep)
{
    keepLook_ = keep;
    applyTextStyle();
    update();
}

void KitButton::setContentSize(std::optional<QSize> size)
{
    contentSize_ = size;
    updateGeometry();
    resizeEvent(nullptr);
}

QColor KitButton::effectiveColor() const
{
    // The theme is read at each call and not stored, so a new theme shows at the next paint unless
    // a colour was set.
    return color_.value_or(MyTheme::current().buttonColor);
}

double KitButton::effectiveRadius() const
{
    return radius_.value_or(MyTheme::current().borderRadius);
}

QColor KitButton::drawnFillColor() const
{
    const QColor c = effectiveColor();
    return (onPressed_ || keepLook_) ? c : KitColors::withOpacity(c, 0.4);
}

QColor KitButton::drawnTextColor() const
{
    const QColor c = MyTheme::current().titleTextStyle.color;
    return (onPressed_ || keepLook_) ? c : KitColors::withOpacity(c, 0.6);
}

void KitButton::applyTextStyle()
{
    ThemeTextStyle style = MyTheme::current().titleTextStyle;
    style.size = textSize_;
    style.weight = textWeight_;
    setFont(style.font());
    QPalette pal = palette();
    const QColor text = drawnTextColor();
    // All three groups get the same colour, so the text does not change with window activation or
    // a disabled ancestor; drawnTextColor() alone decides the faded look.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::WindowText, text);
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::ButtonText, text);
    }
    setPalette(pal);
}

QSize KitButton::contentSizeHint() const
{
    if (contentSize_)
        return *contentSize_;
    if (!child_)
        return QSize(0, 0);
    // Widgets without a layout or hint report -1 sizes; the last step raises those to 0.
    return child_->sizeHint().expandedTo(child_->minimumSizeHint()).expandedTo(QSize(0, 0));
}

QSize KitButton::buttonSizeHint() const
{
    const QSize content = contentSizeHint();
    QSize size(content.width() + padding_.left() + padding_.right(), content.height() + padding_.top() + padding_.bottom());
    // A round button needs a square: content of 20 × 20 with the default padding makes 32 × 30,
    // which becomes 32 × 32.
    if (effectiveRadius() < 0) {
        const int side = std::max(size.width(), size.height());
        size = QSize(side, side);
    }
    return size;
}

QSize KitButton::sizeHint() const
{
    const QSize b = buttonSizeHint();
    // The minimum applies before the margin is added: a 32 × 30 button with a margin of 2 left and
    // right asks for 52 × 48.
    return QSize(std::max(b.width(), kMinInteractive) + margin_.left() + margin_.right(),
                 std::max(b.height(), kMinInteractive) + margin_.top() + margin_.bottom());
}

QSize KitButton::minimumSizeHint() const
{
    return sizeHint();
}

bool KitButton::hasHeightForWidth() const
{
    return false;
}

int KitButton::heightForWidth(int) const
{
    return sizeHint().height();
}

QRectF KitButton::buttonRect() const
{
    const QRect area = rect().marginsRemoved(margin_);
    QSize b = buttonSizeHint();
    // A button stretched by its layout grows with it (long buttons); otherwise it keeps its size.
    if (sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag)
        b.setWidth(area.width());
    // A layout may give less room than the hint; the shape then shrinks instead of spilling over
    // the margin.
    b = b.boundedTo(area.size());
    // Centres the shape in what the margin leaves: 32 × 30 in 48 × 48 starts at (8, 9). Halving as
    // a double keeps odd differences exact.
    return QRectF(area.x() + (area.width() - b.width()) / 2.0, area.y() + (area.height() - b.height()) / 2.0, b.width(),
                  b.height());
}

void KitButton::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    if (!child_)
        return;
    const QRectF b = buttonRect();
    child_->setGeometry(b.toRect().marginsRemoved(padding_));
}

void KitButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF b = buttonRect();
    const double radius = effectiveRadius();
    QPainterPath shape;
    if (radius < 0)
        shape.addEllipse(b);
    else
        shape.addRoundedRect(b, radius, radius);
    const double elevation = hasFocus() ? focusElevation_ : elevation_;
    if (elevation > 0 && (onPressed_ || keepLook_)) {
        // Soft shadow: a few widening translucent layers below the button.
        const QColor shadow = MyTheme::current().shadowColor;
        // Elevation 3 gives three layers, drawn from the farthest and faintest (1.5 down, alpha
        // 0.05) to the nearest (0.5 down, alpha 0.09). Elevations above 6 look like 6.
        const int layers = std::clamp(int(std::ceil(elevation)), 1, 6);
        for (int i = layers; i >= 1; --i) {
            QColor c = shadow;
            c.setAlphaF(0.05 + 0.02 * (layers - i));
            p.fillPath(shape.translated(0, 0.5 * i).united(shape.translated(0, 0.35 * i)), c);
        }
    }
    p.fillPath(shape, drawnFillColor());
    // The stronger of press and hover wins and they do not add up, so a fading press settles at
    // the hover level of 0.06 while the pointer stays.
    const double highlight = std::max(press_->value() * 0.16, hovered_ && onPressed_ ? 0.06 : 0.0);
    if (highlight > 0) {
        QColor c = MyTheme::current().foregroundColor;
        c.setAlphaF(highlight);
        p.fillPath(shape, c);
    }
    if (hasFocus() && onPressed_) {
        QPen pen(KitColors::withOpacity(MyTheme::current().accentColor, 0.8), 1.5);
        p.setPen(pen);
        p.drawPath(shape);
    }
}

void KitButton::mousePressEvent(QMouseEvent* event)
{
    if (!onPressed_ || event->button() != Qt::LeftButton || !buttonRect().contains(event->position())) {
        // An ignored press goes on to the parent widget.
        event->ignore();
        return;
    }
    pressedInside_ = true;
    press_->animateTo(1.0, 100);
    event->accept();
}

void KitButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool inside = buttonRect().contains(event->position());
    // The flag is read and cleared before trigger(), whose callback may delete the button. Nothing
    // after that call may touch a member.
    const bool wasPressed = pressedInside_;
    pressedInside_ = false;
    press_->animateTo(0.0, 200);
    if (wasPressed && inside && event->button() == Qt::LeftButton)
        trigger();
}

void KitButton::keyPressEvent(QKeyEvent* event)
{
    if (onPressed_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Returns straight away for the same reason: the button may be gone after the callback.
        trigger();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KitButton::trigger()
{
    if (!onPressed_)
        return;
    auto callback = onPressed_; // the callback may rebuild or delete this button
    emit pressed();
    callback();
}

void KitButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void KitButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void KitButton::focusInEvent(QFocusEvent* event)
{
    // Focus changes both the shadow's depth and the outline, so gaining or losing it needs a
    // repaint.
    update();
    QWidget::focusInEvent(event);
}

void KitButton::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void KitButton::changeEvent(QEvent* event)
{
    // applyTextStyle() sets the palette, which can raise this same event again before it returns.
    // The property marks that nested event so that it does not recurse.
    if (event->type() == QEvent::PaletteChange && !property("kitApplyingStyle").toBool()) {
        // A theme was applied: take its text colours.
        setProperty("kitApplyingStyle", true);
        applyTextStyle();
        setProperty("kitApplyingStyle", false);
        update();
    }
    QWidget::changeEvent(event);
}
