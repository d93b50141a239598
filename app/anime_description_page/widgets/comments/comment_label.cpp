#include "anime_description_page/widgets/comments/comment_label.h"

#include <QEvent>
#include <QPalette>

#include "utils/my_theme.h"

CommentLabel::CommentLabel(const QString& text, ColourRole colour, QWidget* parent)
    : QLabel(text, parent), colour_(std::move(colour))
{
    setTextFormat(Qt::PlainText);
    applyColour();
}

void CommentLabel::setColourRole(ColourRole colour)
{
    colour_ = std::move(colour);
    applyColour();
}

bool CommentLabel::event(QEvent* event)
{
    const bool result = QLabel::event(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColour();
    return result;
}

void CommentLabel::applyColour()
{
    if (applying_ || !colour_)
        return;
    const QColor colour = colour_(MyTheme::current());
    if (palette().color(QPalette::WindowText) == colour)
        return;
    applying_ = true;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    setPalette(pal);
    applying_ = false;
}
