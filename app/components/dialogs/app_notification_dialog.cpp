/*
 * Turns one push message into a card: each toned segment of the text becomes a span with its own
 * colour and weight, and the message data decides whether there is an open button. The constructor
 * does all the building. A press runs open(), which works out the route from the dialog's own copy
 * of the message, closes the card and then navigates.
 */
#include "components/dialogs/app_notification_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include "components/buttons/soft_button.h"
#include "components/dialogs/dialog_parts.h"
#include "components/icons/app_icon.h"
#include "components/kit_text.h"
#include "components/kit_navigator.h"
#include "utils/async.h"

// The body and the button are optional: body_ and open_ stay null for a message without segments
// or without "animeId", so callers of bodyText() and openButton() must check for that.
AppNotificationDialog::AppNotificationDialog(const RemoteNotificationMessage& message, QWidget* parent)
    : KitDialog(parent), message_(message)
{
    const MyTheme& theme = MyTheme::current();
    const AppNotificationContent content = AppNotificationContent::fromMessage(message);
    setInsets(QMargins(16, 64, 16, 16));
    setMaxCardWidth(440);
    setTopAligned(true);
    setDismissKey(message.messageId);
    card()->setFill(theme.backgroundColor);
    card()->setRadius(16);
    card()->setElevation(10);

    // The text column and the × box share cell (0, 0) of this grid, so the × lies over the top
    // right corner and takes no height from the text.
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(14, 14, 14, 12);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    // Added to the column's margin of 14, this ends the title 38 pixels from the right edge, which
    // leaves room for the ×.
    titleRow->setContentsMargins(0, 0, 24, 0);
    ThemeTextStyle titleStyle = dialog_parts::styled(theme.dialogTextStyle, 16, 700).withColor(theme.titleTextStyle.color);
    title_ = dialog_parts::text(content.title, titleStyle, Qt::AlignLeft, 3);
    titleRow->addWidget(title_, 1);
    column->addLayout(titleRow);
    if (!content.segments.isEmpty()) {
        column->addSpacing(4);
        body_ = dialog_parts::text(QString(), dialog_parts::styled(theme.bodyTextStyle, 14), Qt::AlignLeft, 3);
        body_->setLineHeight(1.3);
        QList<TextSpan> spans;
        for (const auto& s : content.segments) {
            TextSpan span{s.text, {}, {}};
            // Plain segments keep colour and weight unset; muted ones get only a colour, accent
            // and strong ones also weight 600.
            if (s.tone != NotificationTone::plain)
                span.color = toneColor(s.tone);
            if (s.tone == NotificationTone::accent || s.tone == NotificationTone::strong)
                span.weight = 600;
            spans.append(span);
        }
        body_->setSpans(spans);
        column->addWidget(body_);
    }
    // The same test as in openRoute(), so a card with the button has a route to open.
    if (message.data.contains(QStringLiteral("animeId"))) {
        column->addSpacing(10);
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        rowLayout->addStretch(1);
        rowLayout->addWidget(new AppIcon(AppIcons::openArrow(), 18,
                                         theme.themeID == 1 ? theme.backgroundColor : theme.foregroundColor, {}, row));
        rowLayout->addSpacing(8);
        rowLayout->addWidget(new KitText(QStringLiteral("Открыть"), dialog_parts::styled(theme.bodyTextStyle, 15, 500)));
        rowLayout->addStretch(1);
        open_ = new SoftButton(row, [this] { open(); });
        open_->setColor(theme.buttonColor);
        open_->setRadius(12.0);
        open_->setPadding(QMargins(10, 8, 10, 8));
        open_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(open_);
    }
    grid->addLayout(column, 0, 0);
    auto* closeBox = new QVBoxLayout;
    closeBox->setContentsMargins(0, 8, 6, 0);
    closeBox->addWidget(makeCloseButton(20, 32), 0, Qt::AlignRight | Qt::AlignTop);
    closeBox->addStretch(1);
    grid->addLayout(closeBox, 0, 0, Qt::AlignRight | Qt::AlignTop);
    body()->addLayout(grid);
}

// Plain leaves the switch and gets the body colour. With no default case, compilers can warn when
// a new tone is not handled.
QColor AppNotificationDialog::toneColor(NotificationTone tone)
{
    const MyTheme& theme = MyTheme::current();
    switch (tone) {
    case NotificationTone::muted: return theme.secondaryTextStyle.color;
    case NotificationTone::accent: return theme.accentColor;
    case NotificationTone::strong: return theme.titleTextStyle.color;
    case NotificationTone::plain: break;
    }
    return theme.bodyTextStyle.color;
}

// Only the presence of a key counts. With animeId 12 and parentId 7 the result is
// "/anime/12/comment/7"; parentId alone gives nothing.
std::optional<QString> AppNotificationDialog::openRoute(const RemoteNotificationMessage& message)
{
    const auto anime = message.data.constFind(QStringLiteral("animeId"));
    if (anime == message.data.constEnd())
        return std::nullopt;
    QString route = QStringLiteral("/anime/") + *anime;
    const auto parent = message.data.constFind(QStringLiteral("parentId"));
    if (parent != message.data.constEnd())
        route += QStringLiteral("/comment/") + *parent;
    return route;
}

void AppNotificationDialog::open()
{
    // A second press before the card is gone must not push the page twice.
    if (opened_)
        return;
    opened_ = true;
    const auto route = openRoute(message_);
    closeDialog();
    if (route)
        KitNavigator::instance().pushNamed(*route);
}
