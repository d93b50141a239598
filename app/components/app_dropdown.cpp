/*
 * Wraps a frameless, transparent QComboBox in a widget that paints the box, the focus fill and the
 * icon itself, while a style sheet dresses the text and the menu. The layout margins and the style
 * sheet's right padding together reserve the room where paintEvent() draws the icon, so changes to
 * padding or icon go through placeContent(). A choice travels from the combo's activated signal to
 * the caller's callback. Focus changes pass through eventFilter(), which drives the fill and,
 * while focused, watches the whole application for presses outside.
 */
#include "components/app_dropdown.h"

#include <QIcon>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include "components/animation/kit_animation.h"
#include "components/icons/app_icons.h"
#include "utils/my_theme.h"

CustomDropdown::CustomDropdown(QList<Item> items, const QVariant& value, std::function<void(const QVariant&)> onChanged,
                               double height, std::optional<double> width, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged))
{
    focusFill_ = new KitAnimationController(120, this);
    connect(focusFill_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    setFixedHeight(int(std::ceil(height)));
    if (width)
        setFixedWidth(int(std::ceil(*width)));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding_.left(), padding_.top(), padding_.right() + 16, padding_.bottom());
    combo_ = new QComboBox(this);
    combo_->setFrame(false);
    combo_->installEventFilter(this);
    layout->addWidget(combo_, 1);
    // activated fires for a choice by the user, even of the item already selected, and not for
    // setCurrentIndex(), so setValue() cannot call the caller back.
    connect(combo_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index < 0 || index >= items_.size())
            return;
        // Copied out, because the callback may call setItems() and replace the list it came from.
        const QVariant chosen = items_[index].value;
        // The callback may rebuild the screen that holds this dropdown and delete it.
        QPointer<CustomDropdown> self = this;
        if (onChanged_) {
            // The local copy keeps the running function alive if the callback deletes this
            // dropdown and onChanged_ with it.
            auto cb = onChanged_;
            cb(chosen);
        }
        if (!self)
            return;
        // Runs on a later turn of the event loop; with this as its context, the timer is dropped
        // if the dropdown is destroyed first.
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible())
                self->combo_->clearFocus();
        });
    });
    setItems(std::move(items), value);
    applyStyle();
}

void CustomDropdown::setItems(QList<Item> items, const QVariant& value)
{
    items_ = std::move(items);
    // Clearing and refilling moves the combo's index; blocking keeps those intermediate steps from
    // anyone connected to comboBox().
    const QSignalBlocker block(combo_);
    combo_->clear();
    const QColor iconColor = theme().bodyTextStyle.color;
    for (const Item& item : items_) {
        if (item.leadingIcon.isValid())
            combo_->addItem(QIcon(AppIcons::pixmap(item.leadingIcon, 16, iconColor, devicePixelRatioF())), item.label, item.value);
        else
            combo_->addItem(item.label, item.value);
    }
    setValue(value);
}

void CustomDropdown::setValue(const QVariant& value)
{
    const QSignalBlocker block(combo_);
    // With duplicate values the first match wins; a value not in the list leaves nothing selected.
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].value == value) {
            combo_->setCurrentIndex(i);
            return;
        }
    combo_->setCurrentIndex(-1);
}

void CustomDropdown::setPadding(const QMargins& padding)
{
    padding_ = padding;
    placeContent();
}

void CustomDropdown::setIcon(const AppIconData& icon, double size)
{
    icon_ = icon;
    iconSize_ = size;
    // The icon size also sets the text's right padding in the style sheet, so a repaint alone
    // would let long text run under a larger icon.
    placeContent();
    update();
}

void CustomDropdown::placeContent()
{
    // The chosen item's text starts after the padding and runs up to the icon, which is followed by 16.
    layout()->setContentsMargins(padding_.left(), padding_.top(), padding_.right() + 16, padding_.bottom());
    applyStyle();
}

void CustomDropdown::setBorderRadius(double radius)
{
    radius_ = radius;
    applyStyle();
}

void CustomDropdown::setMenuMaxHeight(int height)
{
    menuMaxHeight_ = height;
    applyStyle();
}

bool CustomDropdown::isFocused() const
{
    return combo_->hasFocus();
}

double CustomDropdown::focusFill() const
{
    return focusFill_->value();
}

const MyTheme& CustomDropdown::theme() const
{
    return theme_ ? *theme_ : MyTheme::current();
}

void CustomDropdown::setTheme(const MyTheme* theme)
{
    theme_ = theme;
    applyStyle();
}

void CustomDropdown::applyStyle()
{
    // A call that comes back here while the styles are being set returns at once instead of
    // recursing.
    if (applying_)
        return;
    applying_ = true;
    const MyTheme& theme = this->theme();
    combo_->setFont(theme.bodyTextStyle.font());
    const QString text = theme.bodyTextStyle.color.name(QColor::HexArgb);
    const QString panel = theme.panelColor.name(QColor::HexArgb);
    const QString thumb = KitColors::withOpacity(theme.foregroundColor, 0.5).name(QColor::HexArgb);
    // Each arg() call fills the lowest markers still left, so the order of the calls matters: %1
    // and %2 are the text and panel colours, %3 the radius, %4 the selection, %5 the thumb and %6
    // the icon's width. HexArgb keeps the alpha of translucent colours.
    combo_->setStyleSheet(
        QStringLiteral("QComboBox { background: transparent; color: %1; border: none; padding-right: %6px; }"
                       "QComboBox::drop-down { border: none; width: 0px; }"
                       "QComboBox QAbstractItemView { background: %2; color: %1; border: none; border-radius: %3px;"
                       " outline: 0; padding: 0; selection-background-color: %4; }"
                       "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %5; border-radius: 5px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }")
            .arg(text, panel)
            .arg(radius_)
            .arg(KitColors::withOpacity(theme.accentColor, 0.25).name(QColor::HexArgb), thumb)
            .arg(int(std::ceil(iconSize_))));
    // The height limit becomes a row count, taking a row as the font height plus 12: 500 with a
    // 20-pixel font gives 500 / 32 = 15 rows. Both max() calls guard against zero.
    combo_->setMaxVisibleItems(std::max(1, menuMaxHeight_ / std::max(1, combo_->fontMetrics().height() + 12)));
    if (QAbstractItemView* view = combo_->view())
        view->verticalScrollBar()->setVisible(true);
    applying_ = false;
    update();
}

void CustomDropdown::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = this->theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the pen width of 1.5, so the outline is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    // The focus fill fades in and out over 120 ms.
    const double fill = focusFill_->value();
    if (fill > 0)
        p.setBrush(KitColors::withOpacity(theme.foregroundColor, 0.1 * fill));
    else
        p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme.inputBorderColor, 1.5));
    p.drawRoundedRect(box, radius_, radius_);
    // The icon, then 16 of space on the right.
    const QRectF icon(width() - 16 - iconSize_, (height() - iconSize_) / 2.0, iconSize_, iconSize_);
    // In a field 200 wide and 48 high, an 18-pixel icon starts at x = 200 - 16 - 18 = 166 and y =
    // 15.
    AppIcons::paint(p, icon, icon_, theme.bodyTextStyle.color);
}

bool CustomDropdown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == combo_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // watchingApp_ pairs each install with one removal, so the application-wide filter runs
        // just while the combo has the focus.
        if (event->type() == QEvent::FocusIn && !watchingApp_) {
            qApp->installEventFilter(this);
            watchingApp_ = true;
        } else if (event->type() == QEvent::FocusOut && watchingApp_) {
            qApp->removeEventFilter(this);
            watchingApp_ = false;
        }
        // Without a duration the run is scaled by the distance left: losing focus at a fill of 0.5
        // fades out in about 60 ms.
        focusFill_->animateTo(event->type() == QEvent::FocusIn ? 1.0 : 0.0);
        update();
        return false;
    }
    // An application filter sees one press several times, for the native window and then for
    // widgets; isWindowType() picks the window's event. A press while the menu is open is left to
    // the menu.
    if (watchingApp_ && event->type() == QEvent::MouseButtonPress && watched->isWindowType()) {
        auto* me = static_cast<QMouseEvent*>(event);
        const bool popupOpen = combo_->view() && combo_->view()->isVisible();
        if (!popupOpen && isVisible() && !rect().contains(mapFromGlobal(me->globalPosition()).toPoint()))
            combo_->clearFocus();
    }
    return false;
}

void CustomDropdown::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyStyle();
    QWidget::changeEvent(event);
}
