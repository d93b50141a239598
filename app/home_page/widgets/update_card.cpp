/*
 * Shows an available application update as a fixed-height card and keeps its text in step with an
 * UpdateProvider. The constructor builds the widgets once, connects the provider's change signal
 * to refresh and calls refresh for the first state. From then on only the version and message
 * labels change; the button calls back into the provider.
 */
#include "home_page/widgets/update_card.h"

#include <QBoxLayout>
#include <QPainter>
#include <QSvgRenderer>

#include "components/buttons/soft_icon_button.h"
#include "components/fitted_text.h"
#include "components/gradient_card.h"
#include "components/icons/app_icons.h"
#include "components/kit_text.h"
#include "home_page/providers/update_provider.h"
#include "provider_container.h"
#include "utils/my_theme.h"

namespace update_card_detail {
// The application's logo, drawn from its vector picture.
class Logo : public QWidget {
public:
    explicit Logo(int size) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QSvgRenderer renderer(QStringLiteral(":/images/true_logo.svg"));
        // If the picture cannot be loaded nothing is drawn, but the fixed size still holds the
        // place in the row.
        if (renderer.isValid())
            renderer.render(&p, QRectF(rect()));
    }
};

ThemeTextStyle dimmed(qreal size)
{
    const MyTheme& theme = MyTheme::current();
    ThemeTextStyle s = theme.bodyTextStyle;
    s.size = size;
    QColor c = s.color;
    // Scales the theme colour's own alpha instead of replacing it: 0.8 becomes 0.6.
    c.setAlphaF(0.75 * c.alphaF());
    s.color = c;
    return s;
}
} // namespace update_card_detail

UpdateCard::UpdateCard(UpdateProvider* holder, QWidget* parent)
    : QWidget(parent), holder_(holder ? holder : providers().updateProvider())
{
    setObjectName(QStringLiteral("UpdateCard"));
    const MyTheme& theme = MyTheme::current();
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(16);
    row->addWidget(new update_card_detail::Logo(kLogoSize), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    ThemeTextStyle headingStyle = theme.titleTextStyle;
    headingStyle.family = QStringLiteral("Nunito");
    headingStyle.weight = 600;
    headingStyle.size = 20;
    heading_ = new FittedText(QStringLiteral("НОВАЯ ВЕРСИЯ ПРИЛОЖЕНИЯ"), headingStyle);
    version_ = new KitText(QString(), update_card_detail::dimmed(14), Qt::AlignLeft, 1);
    message_ = new KitText(QString(), update_card_detail::dimmed(13), Qt::AlignLeft, 1);
    // The button's callback holds a guarded pointer rather than the card, so a click after the
    // provider is gone does nothing.
    QPointer<UpdateProvider> guarded = holder_;
    download_ = new SoftIconButton(AppIcons::material(QStringLiteral("download")), QStringLiteral("Скачать"), [guarded] {
        if (guarded)
            guarded->startUpdate();
    });
    column->addWidget(heading_);
    column->addWidget(version_);
    column->addWidget(message_);
    // Takes up the free height, including that of hidden lines, and so holds the button at the
    // bottom.
    column->addStretch(1);
    column->addWidget(download_, 0, Qt::AlignLeft);
    row->addLayout(column, 1);
    auto* card = new GradientCard(inner);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(card);
    setFixedHeight(kHeight);
    if (holder_)
        connect(holder_, &ChangeNotifier::changed, this, &UpdateCard::refresh);
    // Runs after the labels have been put into the layouts: showing a label that has no parent yet
    // would open it as a window of its own.
    refresh();
}

QString UpdateCard::versionLine(const UpdateProvider& holder)
{
    // A build number alone yields an empty line, as it is only ever appended to a version number.
    if (!holder.versionNumber())
        return QString();
    QString line = QStringLiteral("Версия ") + *holder.versionNumber();
    if (holder.buildNumber())
        line += QLatin1Char('+') + *holder.buildNumber();
    return line;
}

void UpdateCard::refresh()
{
    // Without a provider the labels keep the text they last had.
    if (!holder_)
        return;
    const QString version = versionLine(*holder_);
    version_->setText(version);
    version_->setVisible(!version.isEmpty());
    message_->setText(holder_->message().value_or(QString()));
    // Visibility follows the presence of a message, not its length, so a present but empty message
    // keeps its line, unlike an empty version.
    message_->setVisible(holder_->message().has_value());
}
