/*
 * Paints the outline, label, icon and error text itself and leaves the typing to a frameless,
 * transparent QLineEdit laid over the box. Setters store a value and request a repaint, plus a new
 * geometry where the size or the editor's place depends on it. Focus drives the rest: the editor's
 * focus events switch an application-wide event filter on and off, and that filter detects presses
 * outside the field. Box geometry comes from one function, which both painting and editor
 * placement use, so the two stay aligned.
 */
#include "components/text_field.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "components/animation/kit_animation.h"
#include "utils/my_theme.h"

namespace text_field_detail {
constexpr int kBoxHeight = 50;
constexpr int kErrorGap = 4;
constexpr int kErrorSize = 12;
} // namespace text_field_detail

// The field becomes the parent of the given editor, so Qt deletes the controller together with the
// field. Callers must not keep using the pointer after that.
AppTextField::AppTextField(QLineEdit* controller, QWidget* parent) : QWidget(parent)
{
    edit_ = controller ? controller : new QLineEdit;
    edit_->setParent(this);
    edit_->setFrame(false);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit_->installEventFilter(this);
    // setParent() hides a widget, so an editor handed in from elsewhere needs an explicit show.
    edit_->show();
    setFocusProxy(edit_);
    // The fixed vertical policy makes sizeHint() decide the height, with or without the error
    // line.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        update();
        emit textChanged(text);
    });
    connect(edit_, &QLineEdit::returnPressed, this, [this] {
        if (onSubmitted_) {
            // Calling a copy keeps the running function alive if the handler replaces it through
            // setOnSubmitted().
            auto cb = onSubmitted_;
            cb(edit_->text());
        }
    });
    // This default is replaced by setOnTapOutside(), so a custom callback has to clear the focus
    // itself if that is still wanted. An empty function turns the reaction off.
    onTapOutside_ = [this] {
        if (edit_)
            edit_->clearFocus();
    };
    applyStyle();
}

AppTextField::~AppTextField()
{
    if (watchingApp_ && qApp)
        qApp->removeEventFilter(this);
}

void AppTextField::setLabel(const QString& label)
{
    label_ = label;
    update();
}

void AppTextField::setErrorText(const std::optional<QString>& error)
{
    error_ = error;
    // The error line changes the height in sizeHint(), so the layout has to ask again; a repaint
    // alone would leave no room for the text.
    updateGeometry();
    update();
}

void AppTextField::setPrefixIcon(const std::optional<AppIconData>& icon, double size)
{
    prefixIcon_ = icon;
    prefixSize_ = size;
    // The icon moves the editor's left edge, so the editor is placed again before the repaint.
    placeChildren();
    update();
}

void AppTextField::setObscureText(bool obscure)
{
    edit_->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

void AppTextField::setFieldEnabled(bool enabled)
{
    edit_->setEnabled(enabled);
    update();
}

void AppTextField::setMaxLength(int length)
{
    edit_->setMaxLength(length);
}

void AppTextField::setOnSubmitted(std::function<void(const QString&)> onSubmitted)
{
    onSubmitted_ = std::move(onSubmitted);
}

void AppTextField::setOnTapOutside(std::function<void()> onTapOutside)
{
    onTapOutside_ = std::move(onTapOutside);
}

void AppTextField::setTapInsideTest(std::function<bool(const QPointF&)> inside)
{
    tapInside_ = std::move(inside);
}

QColor AppTextField::borderColor() const
{
    const MyTheme& theme = MyTheme::current();
    // An error wins over focus, so a focused field with an error keeps the error colour.
    if (error_)
        return theme.errorColor;
    if (edit_->hasFocus())
        return theme.accentColor;
    return theme.inputBorderColor;
}

QRectF AppTextField::boxRect() const
{
    // The 8 pixels on top leave room for the upper half of the floating label. A 240-pixel wide
    // field gets a box from x = 1 to x = 239.
    return QRectF(1, 8, width() - 2, text_field_detail::kBoxHeight);
}

bool AppTextField::labelFloats() const
{
    return edit_->hasFocus() || !edit_->text().isEmpty();
}

QSize AppTextField::sizeHint() const
{
    // Without an error the height is 8 + 50 = 58. With one it is 58 + 4 + 18 = 80, where 18 is the
    // 12-pixel text size times 1.5.
    int h = 8 + text_field_detail::kBoxHeight;
    if (error_)
        h += text_field_detail::kErrorGap + int(std::ceil(text_field_detail::kErrorSize * 1.5));
    return QSize(240, h);
}

QSize AppTextField::minimumSizeHint() const
{
    return QSize(80, sizeHint().height());
}

void AppTextField::applyStyle()
{
    const MyTheme& theme = MyTheme::current();
    ThemeTextStyle style = theme.bodyTextStyle;
    style.weight = 400;
    edit_->setFont(style.font());
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Text, style.color);
    // The editor lies over the painted box, so an opaque base would cover what paintEvent() draws
    // beneath it.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Highlight, KitColors::withOpacity(theme.accentColor, 0.4));
    edit_->setPalette(pal);
    edit_->setAutoFillBackground(false);
}

void AppTextField::placeChildren()
{
    const QRectF box = boxRect();
    // The text starts 15 pixels into the box without an icon, and 15 + 24 + 12 = 51 pixels in with
    // a 24-pixel one.
    const double left = 15 + (prefixIcon_ ? prefixSize_ + 12 : 0);
    edit_->setGeometry(QRect(int(box.left() + left), int(box.top() + 12), int(box.width() - left - 5),
                             int(box.height() - 24)));
}

void AppTextField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void AppTextField::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    const QColor border = borderColor();
    const double borderWidth = edit_->hasFocus() || error_ ? 1.5 : 1.0;
    ThemeTextStyle labelStyle = theme.secondaryTextStyle;
    labelStyle.size = labelFloats() ? 12 : theme.bodyTextStyle.size;
    const QFont labelFont = labelStyle.font();
    const QFontMetricsF lm(labelFont);
    QPainterPath outline;
    // Insetting by half the pen width keeps the whole stroke inside the box at both widths.
    outline.addRoundedRect(box.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2),
                           theme.borderRadius, theme.borderRadius);
    // The save and restore pair confines the clip to the outline; otherwise the label would be cut
    // by its own gap.
    p.save();
    if (labelFloats() && !label_.isEmpty()) {
        // Leave a gap in the outline under the floating label.
        const QRectF gap(box.left() + 11, box.top() - 2, lm.horizontalAdvance(label_) + 8, 4 + borderWidth);
        // The clip is the whole widget minus the gap. The gap starts 4 pixels before the label's x
        // and is 8 pixels wider than its text, which leaves 4 pixels free on each side.
        QPainterPath clip;
        clip.addRect(QRectF(rect()));
        QPainterPath hole;
        hole.addRect(gap);
        p.setClipPath(clip.subtracted(hole));
    }
    p.setPen(QPen(border, borderWidth));
    p.drawPath(outline);
    p.restore();
    if (prefixIcon_) {
        const QRectF iconBox(box.left() + 12, box.center().y() - prefixSize_ / 2, prefixSize_, prefixSize_);
        AppIcons::paint(p, iconBox, *prefixIcon_, edit_->hasFocus() ? theme.accentColor : theme.mutedIconColor);
    }
    if (!label_.isEmpty()) {
        p.setFont(labelFont);
        QColor c = labelFloats() ? (error_ ? theme.errorColor : (edit_->hasFocus() ? theme.accentColor : labelStyle.color))
                                 : labelStyle.color;
        p.setPen(c);
        // Text is drawn from its baseline. The floating label straddles the top border; the
        // resting one is centred, so with ascent 12 and descent 4 the baseline lies 4 pixels below
        // the centre.
        if (labelFloats())
            p.drawText(QPointF(box.left() + 15, box.top() + lm.ascent() / 2 - 1), label_);
        else
            p.drawText(QPointF(edit_->geometry().left(), box.center().y() + (lm.ascent() - lm.descent()) / 2), label_);
    }
    if (error_) {
        ThemeTextStyle errorStyle = theme.bodyTextStyle;
        errorStyle.size = text_field_detail::kErrorSize;
        p.setFont(errorStyle.font());
        p.setPen(theme.errorColor);
        const QFontMetricsF em(errorStyle.font());
        p.drawText(QPointF(box.left() + 15, box.bottom() + text_field_detail::kErrorGap + em.ascent()), *error_);
    }
}

// Serves two registrations: the permanent one on the editor, which tracks focus, and the one on
// the application, which sees every object's events while the editor has focus. It returns false
// throughout, so no event is swallowed.
bool AppTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_) {
        if (event->type() == QEvent::FocusIn) {
            if (!watchingApp_) {
                qApp->installEventFilter(this);
                watchingApp_ = true;
            }
            update();
        } else if (event->type() == QEvent::FocusOut) {
            if (watchingApp_) {
                qApp->removeEventFilter(this);
                watchingApp_ = false;
            }
            update();
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && watchingApp_) {
        auto* me = static_cast<QMouseEvent*>(event);
        // The press may belong to another window, so its global position is mapped into this
        // widget before the test.
        const bool inside = rect().contains(mapFromGlobal(me->globalPosition()).toPoint())
                            || (tapInside_ && tapInside_(me->globalPosition()));
        // One press is delivered to the QWindow and then to widgets. Accepting only the
        // window-type object runs the callback once per press.
        if (watched->isWindowType() && !inside && onTapOutside_) {
            // As with submitting, the copy survives a callback that replaces onTapOutside_.
            auto cb = onTapOutside_;
            cb();
        }
    }
    return false;
}

void AppTextField::mousePressEvent(QMouseEvent* event)
{
    // Presses on the label, icon or border miss the editor and land here, so the focus is passed
    // on to it.
    edit_->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void AppTextField::changeEvent(QEvent* event)
{
    // The property blocks re-entry if applying the style raises another palette change on this
    // widget.
    if (event->type() == QEvent::PaletteChange && !property("kitApplying").toBool()) {
        setProperty("kitApplying", true);
        applyStyle();
        setProperty("kitApplying", false);
    }
    QWidget::changeEvent(event);
}
