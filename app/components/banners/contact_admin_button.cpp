#include "components/banners/contact_admin_button.h"

#include <QMargins>
#include <QVariantMap>

#include "components/kit_text.h"
#include "components/kit_navigator.h"
#include "utils/async.h"
#include "utils/my_theme.h"

ContactAdminButton::ContactAdminButton(QWidget* parent) : SoftButton(nullptr, {}, parent)
{
    const MyTheme& theme = MyTheme::current();
    ThemeTextStyle style = theme.dialogTextStyle;
    style.size = 20;
    style.weight = 700;
    style.family = QStringLiteral("Nunito");
    auto* label = new KitText(QString::fromUtf8("\xF0\x9F\x91\xAE\xE2\x80\x8D\xE2\x99\x82\xEF\xB8\x8F ")
                                  + QStringLiteral("Сообщить об ошибке"),
                              style, Qt::AlignHCenter, 1);
    setChild(label);
    setColor(theme.buttonColor);
    setRadius(kRadius);
    setPadding(QMargins(18, 12, 18, 12));
    setMaximumWidth(kMaxWidth);
    setOnPressed([] {
        KitNavigator::instance().pushNamed(QStringLiteral("/help"), QVariantMap{{QStringLiteral("focusButton"), 1}});
    });
}
