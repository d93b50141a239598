/*
 * A soft button with a one-line label that shrinks to fit and a press that opens the help page.
 * The size hint asks for the width the label needs at full size; every resize then picks the
 * largest size that fits the width really given.
 */
#include "components/banners/contact_admin_button.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <QMargins>
#include <QResizeEvent>
#include <QVariantMap>

#include "components/kit_text.h"
#include "components/kit_navigator.h"
#include "utils/async.h"
#include "utils/my_theme.h"

ContactAdminButton::ContactAdminButton(QWidget* parent) : SoftButton(nullptr, {}, parent)
{
    const MyTheme& theme = MyTheme::current();
    ThemeTextStyle style = theme.dialogTextStyle;
    style.size = kTextSize;
    style.weight = 700;
    style.family = QStringLiteral("Nunito");
    label_ = new KitText(QString::fromUtf8("\xF0\x9F\x91\xAE\xE2\x80\x8D\xE2\x99\x82\xEF\xB8\x8F ")
                             + QStringLiteral("Сообщить об ошибке"),
                         style, Qt::AlignHCenter, 1);
    setChild(label_);
    setColor(theme.buttonColor);
    setRadius(kRadius);
    setPadding(QMargins(kHorizontalPadding, 12, kHorizontalPadding, 12));
    setMaximumWidth(kMaxWidth);
    setOnPressed([] {
        KitNavigator::instance().pushNamed(QStringLiteral("/help"), QVariantMap{{QStringLiteral("focusButton"), 1}});
    });
}

double ContactAdminButton::textSize() const
{
    return label_->style().size;
}

// Measured at kTextSize, not at the label's present size. Otherwise a shrunken label would ask for
// less room, and the button might never grow back.
QSize ContactAdminButton::sizeHint() const
{
    QSize hint = SoftButton::sizeHint();
    ThemeTextStyle full = label_->style();
    full.size = kTextSize;
    const double text = QFontMetricsF(full.font()).horizontalAdvance(label_->text());
    const int width = int(std::ceil(text)) + 1 + padding().left() + padding().right() + margin().left() + margin().right();
    hint.setWidth(std::min(kMaxWidth, width));
    return hint;
}

void ContactAdminButton::resizeEvent(QResizeEvent* event)
{
    SoftButton::resizeEvent(event);
    fitLabel();
}

void ContactAdminButton::fitLabel()
{
    // The room inside the padding; the label shrinks until its one line fits there.
    const double room = buttonRect().width() - padding().left() - padding().right();
    ThemeTextStyle style = label_->style();
    double size = kTextSize;
    // Tries 20, 19, 18 and so on, and takes the first size that fits. At 10 the loop ends without
    // measuring, so that size is used whether or not the text fits.
    for (; size > kMinTextSize; size -= 1) {
        style.size = size;
        if (QFontMetricsF(style.font()).horizontalAdvance(label_->text()) <= room)
            break;
    }
    style.size = size;
    // Setting the style only on a real change spares the label needless updates while the button
    // is being resized.
    if (size != label_->style().size)
        label_->setStyle(style);
}
