/*
 * Builds the console's labels and title pages; pageWithTitle uses pageTitle, which uses label, so
 * font and colour are decided in one place.
 */
#include "admin_page/widgets/admin_texts.h"

#include <QVBoxLayout>

#include "utils/my_theme.h"

namespace AdminTexts {

QLabel* label(const QString& text, qreal size, int weight, QWidget* parent)
{
    auto* l = new QLabel(parent);
    // QLabel's default format guesses whether a text is rich text; this turns the guess off.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    // A copy, so the size and weight set below leave the theme alone. Font and colour are taken
    // once, and an existing label does not follow a later theme change.
    ThemeTextStyle style = MyTheme::current().bodyTextStyle;
    style.size = size;
    style.weight = weight;
    l->setFont(style.font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, style.color);
    l->setPalette(pal);
    return l;
}

QLabel* pageTitle(const QString& title)
{
    auto* l = label(title, 22, 700);
    l->setAlignment(Qt::AlignCenter);
    l->setContentsMargins(0, 12, 0, 12);
    return l;
}

QWidget* pageWithTitle(const QString& title)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(pageTitle(title));
    // Takes up the spare height, which holds the title at the top.
    column->addStretch(1);
    return page;
}

} // namespace AdminTexts
