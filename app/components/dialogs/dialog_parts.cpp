/*
 * Configures a given KitDialog (insets, card, body margins) and hands back empty layouts for the
 * caller to fill. framedLook() stacks a title area, a scrolling content column and an actions
 * column; cardLook() stacks an optional header and one plain column. Both append to the dialog's
 * body, so call just one of them, once per dialog.
 */
#include "components/dialogs/dialog_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>

#include "components/buttons/kit_icon_button.h"
#include "components/dialogs/kit_dialog.h"
#include "components/kit_text.h"
#include "components/smooth_scroll/smooth_scroll_area.h"

namespace dialog_parts {

// Works on a copy, so the theme's style stays as it is. styled(base, 14) changes only the size;
// styled(base, 16, 700) sets the weight too.
ThemeTextStyle styled(const ThemeTextStyle& base, double size, int weight)
{
    ThemeTextStyle s = base;
    s.size = size;
    if (weight > 0)
        s.weight = weight;
    return s;
}

QCheckBox* checkBox()
{
    auto* box = new QCheckBox;
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

KitText* text(const QString& value, const ThemeTextStyle& style, Qt::Alignment alignment, int maxLines)
{
    return new KitText(value, style, alignment, maxLines);
}

// Widgets must go into the returned column, which lays out the widget inside the scroll area, not
// into `into`.
QVBoxLayout* scrollingColumn(QVBoxLayout* into, const QMargins& margins)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    column->setSpacing(0);
    auto* scroll = new SmoothScrollArea;
    scroll->setContent(content);
    into->addWidget(scroll, 1);
    return column;
}

FramedParts framedLook(KitDialog* dialog, const QString& title, bool closeButton)
{
    const MyTheme& theme = MyTheme::current();
    dialog->setInsets(QMargins(16, 16, 16, 16));
    dialog->setMaxCardWidth(460);
    dialog->card()->setRadius(12);
    dialog->card()->setElevation(10);
    dialog->card()->setFill(theme.backgroundColor);
    QVBoxLayout* body = dialog->body();
    body->setContentsMargins(0, 0, 0, 20);
    // The title stays null when no title text is given, so check it before use.
    FramedParts parts{nullptr, nullptr, nullptr};
    if (!title.isEmpty() || closeButton) {
        auto* titleArea = new QWidget(dialog->card());
        auto* grid = new QGridLayout(titleArea);
        grid->setContentsMargins(0, 0, 0, 0);
        if (!title.isEmpty()) {
            parts.title = text(title, styled(theme.titleTextStyle, 22, 700), Qt::AlignHCenter);
            auto* titleBox = new QVBoxLayout;
            // The title and the × share one grid cell. Equal side margins of 48 keep the title
            // centred on the card and leave room for the ×.
            titleBox->setContentsMargins(48, 20, 48, 0);
            titleBox->addWidget(parts.title);
            grid->addLayout(titleBox, 0, 0);
        }
        if (closeButton) {
            auto* closeBox = new QVBoxLayout;
            closeBox->setContentsMargins(0, 12, 8, 0);
            closeBox->addWidget(dialog->makeCloseButton(), 0, Qt::AlignRight | Qt::AlignTop);
            closeBox->addStretch(1);
            grid->addLayout(closeBox, 0, 0, Qt::AlignRight | Qt::AlignTop);
        }
        body->addWidget(titleArea);
    }
    // The content scrolls when the window is too low for all of it; title and actions stay.
    parts.content = scrollingColumn(body, QMargins(24, 16, 24, 16));
    parts.actions = new QVBoxLayout;
    parts.actions->setContentsMargins(24, 0, 24, 0);
    parts.actions->setSpacing(0);
    parts.actions->setAlignment(Qt::AlignHCenter);
    body->addLayout(parts.actions);
    return parts;
}

QVBoxLayout* cardLook(KitDialog* dialog, int headerSpacer, const QString& title)
{
    const MyTheme& theme = MyTheme::current();
    dialog->setInsets(QMargins(25, 0, 25, 60));
    dialog->setMaxCardWidth(460);
    dialog->card()->setRadius(20);
    dialog->card()->setElevation(10);
    dialog->card()->setFill(theme.backgroundColor);
    QVBoxLayout* body = dialog->body();
    body->setContentsMargins(16, 16, 16, 20);
    // Zero still builds the header; a negative value drops it, and `title` is then unused.
    if (headerSpacer >= 0) {
        auto* header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        header->setSpacing(0);
        // The title fills the space between this spacer and the ×, so it is centred on the card
        // only when both are equally wide.
        header->addSpacing(headerSpacer);
        KitText* titleText = text(title, theme.titleTextStyle, Qt::AlignHCenter, 2);
        // The title is not returned; the name lets findChild() reach it.
        titleText->setObjectName(QStringLiteral("dialogTitle"));
        header->addWidget(titleText, 1, Qt::AlignVCenter);
        header->addWidget(dialog->makeCloseButton(), 0, Qt::AlignVCenter);
        body->addLayout(header);
    }
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    body->addLayout(column);
    return column;
}

} // namespace dialog_parts
