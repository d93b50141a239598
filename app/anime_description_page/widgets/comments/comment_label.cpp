/*
 * Colours a label from the current theme and, once asked, fits its text to one line. Theme changes
 * reach applyColour() through event(), width changes reach fit() through resizeEvent().
 * setOneLineFit() records the text and font of that moment, and fit() works from this record, so
 * both must be set before it.
 */
#include "anime_description_page/widgets/comments/comment_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPalette>
#include <QResizeEvent>
#include <algorithm>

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
    // setPalette() raises a palette change that comes straight back through event(); the flag
    // stops that second run. An empty role leaves the palette alone.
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

void CommentLabel::setOneLineFit(int minPixelSize)
{
    fullText_ = text();
    basePixelSize_ = font().pixelSize() > 0 ? font().pixelSize() : int(font().pointSizeF() * 96.0 / 72.0);
    minPixelSize_ = std::min(minPixelSize, basePixelSize_);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    fit();
}

void CommentLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (minPixelSize_ > 0 && event->size().width() != event->oldSize().width())
        fit();
}

void CommentLabel::fit()
{
    const int room = contentsRect().width();
    if (minPixelSize_ <= 0 || room <= 0)
        return;
    QFont f = font();
    int size = basePixelSize_;
    // From a base of 14 down to 12, sizes 14 and 13 are measured. If neither fits, the loop ends
    // at 12 unmeasured and the ellipsis does the rest.
    for (; size > minPixelSize_; --size) {
        f.setPixelSize(size);
        if (QFontMetrics(f).horizontalAdvance(fullText_) <= room)
            break;
    }
    f.setPixelSize(size);
    const QString shown = QFontMetrics(f).elidedText(fullText_, Qt::ElideRight, room);
    if (font().pixelSize() != size)
        setFont(f);
    if (text() != shown)
        setText(shown);
    setToolTip(shown == fullText_ ? QString() : fullText_);
}
