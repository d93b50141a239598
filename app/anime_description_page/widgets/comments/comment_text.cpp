/*
 * Shows a comment as wrapped rich text with pressable links and logo chips, and folds long text
 * behind a toggle line. refresh() turns the text into spans, the spans into a text document with
 * the position range of each interactive span, and then has relayout() measure it. Painting,
 * height and hit testing all read that one laid-out document, so text and style changes must pass
 * through refresh(), while fold and inset changes need relayout() alone. A press on a link goes to
 * the recognizer, which leads to a route or to the clipboard.
 */
#include "anime_description_page/widgets/comments/comment_text.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QUrl>
#include <QWindow>

#include "anime_description_page/services/title_page_services.h"
#include "components/icons/app_icons.h"
#include "components/icons/nav_icons.h"
#include "navigation/global_navigator.h"
#include "utils/async.h"

namespace comment_text_detail {

QColor withOpacity(QColor c, qreal opacity)
{
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

QFont toggleFont(const ThemeTextStyle& base)
{
    return base.withSize(CommentText::kToggleFontSize).withWeight(700).font();
}

} // namespace comment_text_detail

CommentText::CommentText(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    // Without this flag layouts would not ask heightForWidth(), and wrapped text would get a
    // height that does not follow its width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    document_.setUndoRedoEnabled(false);
    refresh();
}

CommentText::~CommentText() = default;

// pressedSpan_ is an index into the span list that refresh() is about to replace, so a press in
// progress is dropped first; otherwise its release could be matched against a different span.
void CommentText::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    recognizer_.cancel();
    pressedSpan_ = -1;
    refresh();
}

void CommentText::setInteractiveLinks(bool interactive)
{
    if (interactive == interactiveLinks_)
        return;
    interactiveLinks_ = interactive;
    recognizer_.cancel();
    pressedSpan_ = -1;
    unsetCursor();
    refresh();
}

// Does not emit expandedChanged: that signal reports a click on the toggle, so a holder can set
// the state from its own handler without being called again.
void CommentText::setExpanded(bool expanded)
{
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    relayout();
}

void CommentText::setOuterInsets(const QMargins& insets)
{
    if (insets == insets_)
        return;
    insets_ = insets;
    relayout();
}

ThemeTextStyle CommentText::baseStyle() const
{
    return MyTheme::current().bodyTextStyle.withSize(fontSize_).withWeight(400);
}

// A widget without a parent is its own window, so until it is placed the font size and fold follow
// its own width. showEvent() refreshes once the real window is there.
qreal CommentText::windowWidth() const
{
    const QWidget* w = window();
    return w ? w->width() : width();
}

// Works in three steps, each dearer one skipped when its inputs are unchanged. Spans depend on the
// text, font size and style; the document also on link interactivity and the pixel ratio; the
// layout is redone on each call because the widget's or window's width may have changed.
void CommentText::refresh()
{
    fontSize_ = windowWidth() < kSmallScreenWidth ? kSmallFontSize : kFontSize;
    const ThemeTextStyle style = baseStyle();
    // spansBuilt_ forces the first build: an empty comment equals the empty cached text, so the
    // comparison of texts alone could not tell that nothing was built yet.
    if (!spansBuilt_ || text_ != spansText_ || fontSize_ != spansFontSize_ || !(style == spansStyle_)) {
        spansBuilt_ = true;
        spansText_ = text_;
        spansFontSize_ = fontSize_;
        spansStyle_ = style;
        hosts_ = CommentLinkHosts::fromBuildSettings();
        spans_ = CommentMarkup::buildSpans(text_, hosts_);
        documentDirty_ = true;
    }
    if (documentDirty_ || documentInteractive_ != interactiveLinks_ || documentDpr_ != devicePixelRatioF())
        rebuildDocument();
    relayout();
}

QImage CommentText::chipLogo(CommentSpanKind kind, const QColor& color) const
{
    // The image is sized in device pixels, rounded up so that no edge is lost: a side of 15 at a
    // ratio of 1.5 needs 22.5, so it gets 23. With the ratio set on the image, the drawing below
    // stays in logical units.
    const qreal dpr = devicePixelRatioF();
    // The logo and the gap after it.
    QImage image(QSize(qCeil((kChipLogoSize + kChipGap) * dpr), qCeil(kChipLogoSize * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap logo = kind == CommentSpanKind::productChip
        ? NavIcons::logo(kChipLogoSize, dpr)
        : AppIcons::pixmap(AppIcons::mangaLogo(), kChipLogoSize, color, dpr);
    p.drawPixmap(QRectF(0, 0, kChipLogoSize, kChipLogoSize), logo, QRectF(QPointF(0, 0), QSizeF(logo.size())));
    return image;
}

void CommentText::rebuildDocument()
{
    documentDirty_ = false;
    documentInteractive_ = interactiveLinks_;
    documentDpr_ = devicePixelRatioF();
    const ThemeTextStyle style = spansStyle_;
    const QFont font = style.font();

    document_.clear();
    document_.setDocumentMargin(0);
    document_.setDefaultFont(font);
    QTextOption option;
    // A long address has no spaces to break at, so a line may also break inside a word instead of
    // running past the widget's edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document_.setDefaultTextOption(option);

    QTextCharFormat plain;
    plain.setFont(font);
    plain.setForeground(style.color);
    QTextCharFormat link = plain;
    link.setForeground(QColor::fromRgba(kLinkColor));
    link.setFontUnderline(true);

    ranges_.clear();
    QTextCursor cursor(&document_);
    for (int i = 0; i < spans_.size(); ++i) {
        const CommentSpan& span = spans_[i];
        const int start = cursor.position();
        switch (span.kind) {
        case CommentSpanKind::plain:
            cursor.insertText(CommentMarkup::layoutText(span.token), plain);
            break;
        case CommentSpanKind::link:
            cursor.insertText(span.token, link);
            break;
        case CommentSpanKind::productChip:
        case CommentSpanKind::siblingChip: {
            // The sibling product's chip is always shown as a link; the product's only when it reacts.
            const bool asLink = span.kind == CommentSpanKind::siblingChip || interactiveLinks_;
            // The logo is an inline image standing on the baseline; the label is text in the
            // line's own baseline, joined to the logo so that the chip never breaks.
            const QImage image = chipLogo(span.kind, asLink ? QColor::fromRgba(kLinkColor) : style.color);
            // The name carries the span's index, so each chip finds its own image even when two
            // chips in one comment have different logos or colours.
            const QString name = QStringLiteral("comment-chip:%1").arg(i);
            document_.addResource(QTextDocument::ImageResource, QUrl(name), image);
            QTextImageFormat format;
            format.setName(name);
            format.setWidth(kChipLogoSize + kChipGap);
            format.setHeight(kChipLogoSize);
            cursor.insertImage(format);
            cursor.insertText(QString(QChar(0x2060)) + span.chipText(), asLink ? link : plain);
            break;
        }
        }
        // Ranges count document positions, not offsets in the comment's source. An image takes one
        // position and the joiner U+2060 another, so a chip with a label of five UTF-16 units
        // spans seven positions. Hit testing compares these numbers with line positions in the
        // same document.
        if (span.isInteractive())
            ranges_.append(Range{i, start, cursor.position()});
    }
}

void CommentText::relayout()
{
    const QFont font = spansStyle_.font();
    long_ = CommentMarkup::isLong(text_, font, windowWidth());
    // QTextDocument takes a negative width as no wrapping, so the width stays at least 1: a widget
    // 10 wide with insets of 8 and 8 lays out at 1, not at -6.
    const qreal textWidth = qMax(1, width() - insets_.left() - insets_.right());
    if (document_.textWidth() != textWidth)
        document_.setTextWidth(textWidth);
    // Lays the document out now: line geometry is read from its blocks from here on.
    (void)document_.size();
    // An empty rectangle contains no point, so a comment that is not long has no toggle to press
    // or hover over.
    toggleRect_ = QRectF();
    if (long_) {
        const QFontMetricsF fm(comment_text_detail::toggleFont(spansStyle_));
        const QString label = toggleText();
        toggleRect_ = QRectF(insets_.left(), insets_.top() + linesHeight(isFolded() ? CommentMarkup::kFoldLines : -1) + kToggleGap,
                             fm.horizontalAdvance(label), fm.height());
    }
    updateGeometry();
    update();
}

QString CommentText::toggleText() const
{
    if (!long_)
        return QString();
    return expanded_ ? QStringLiteral("Скрыть") : QStringLiteral("Развернуть");
}

// Returns the bottom of the given line, counting wrapped lines across blocks: with blocks of two
// and four lines, 3 gives the bottom of the second block's first line. A negative count, or one
// beyond the last line, gives the height of the whole document. The document must already be laid
// out at the wanted width.
qreal CommentText::linesHeight(int lines) const
{
    if (lines >= 0) {
        int seen = 0;
        for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            for (int i = 0; layout && i < layout->lineCount(); ++i) {
                if (++seen == lines)
                    return layout->position().y() + layout->lineAt(i).rect().bottom();
            }
        }
    }
    return document_.documentLayout()->documentSize().height();
}

int CommentText::visibleLineCount() const
{
    int total = 0;
    for (QTextBlock block = document_.begin(); block.isValid(); block = block.next())
        total += block.layout() ? block.layout()->lineCount() : 0;
    return isFolded() ? qMin(total, CommentMarkup::kFoldLines) : total;
}

// Lays the document out at the asked width, measures, then puts the old width back, because
// painting and hit testing read line positions from the same document. Whether there is a toggle
// comes from the last relayout(), which judges by the window's width and not by the width asked
// here. The toggle's height counts in both the folded and the expanded state.
int CommentText::heightForWidth(int width) const
{
    const qreal textWidth = qMax(1, width - insets_.left() - insets_.right());
    // Measuring at another width lays the document out there for a moment.
    auto& document = const_cast<QTextDocument&>(document_);
    const qreal oldWidth = document.textWidth();
    if (oldWidth != textWidth) {
        document.setTextWidth(textWidth);
        (void)document.size();
    }
    qreal height = linesHeight(isFolded() ? CommentMarkup::kFoldLines : -1);
    if (oldWidth != textWidth) {
        document.setTextWidth(oldWidth);
        (void)document.size();
    }
    if (long_)
        height += kToggleGap + QFontMetricsF(comment_text_detail::toggleFont(spansStyle_)).height();
    return qCeil(height) + insets_.top() + insets_.bottom();
}

QSize CommentText::sizeHint() const
{
    // Before the widget has a width, 400 stands in, so that the height is not measured for a
    // column one unit wide.
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

QSize CommentText::minimumSizeHint() const
{
    return QSize(0, 0);
}

QPointF CommentText::documentOrigin() const
{
    return QPointF(insets_.left(), insets_.top());
}

void CommentText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QPointF origin = documentOrigin();
    const qreal visibleHeight = linesHeight(isFolded() ? CommentMarkup::kFoldLines : -1);
    const qreal textWidth = document_.textWidth();

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, spansStyle_.color);
    context.clip = QRectF(0, 0, textWidth, visibleHeight);

    int totalLines = 0;
    for (QTextBlock block = document_.begin(); block.isValid(); block = block.next())
        totalLines += block.layout() ? block.layout()->lineCount() : 0;
    if (isFolded() && totalLines > CommentMarkup::kFoldLines) {
        // The cut last line fades out towards its bottom.
        const qreal dpr = devicePixelRatioF();
        // The fade needs a layer of its own: applied to the widget directly, it would also erase
        // what is already painted behind the text. The layer is as tall as the visible lines,
        // rounded up to whole pixels, so the lines below fall outside it.
        QImage layer(QSize(qCeil(textWidth * dpr), qCeil(visibleHeight * dpr)), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.setRenderHint(QPainter::TextAntialiasing);
            document_.documentLayout()->draw(&lp, context);
            const qreal fadeTop = linesHeight(CommentMarkup::kFoldLines - 1);
            QLinearGradient fade(0, fadeTop, 0, visibleHeight);
            fade.setColorAt(0, QColor(0, 0, 0, 255));
            fade.setColorAt(1, QColor(0, 0, 0, 0));
            // DestinationIn keeps the painted text multiplied by the gradient's alpha. At the top
            // of the last visible line the alpha is 255 and the text stays whole, halfway down
            // about half remains, and at the bottom nothing. Lines above fadeTop lie outside the
            // filled rectangle and keep their full strength.
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            lp.fillRect(QRectF(0, fadeTop, textWidth, visibleHeight - fadeTop), fade);
        }
        p.drawImage(origin, layer);
    } else {
        p.save();
        p.translate(origin);
        document_.documentLayout()->draw(&p, context);
        p.restore();
    }

    if (long_) {
        p.setFont(comment_text_detail::toggleFont(spansStyle_));
        p.setPen(comment_text_detail::withOpacity(spansStyle_.color, kToggleOpacity));
        p.drawText(toggleRect_, Qt::AlignLeft | Qt::AlignTop, toggleText());
    }
}

void CommentText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void CommentText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refresh();
    // After a move to another window the old one must stop driving the layout. The new window is
    // picked up in showEvent().
    if (event->type() == QEvent::ParentChange && watchedWindow_ && watchedWindow_ != window()) {
        watchedWindow_->removeEventFilter(this);
        watchedWindow_ = nullptr;
    }
}

void CommentText::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QWidget* top = window();
    // When the widget is its own window, its resizeEvent() already refreshes, so no filter is
    // installed. Otherwise the former window's filter goes first, which leaves one watched window
    // at a time.
    if (top != this && top != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        top->installEventFilter(this);
    }
    refresh();
}

bool CommentText::eventFilter(QObject* watched, QEvent* event)
{
    // The fold and the font size follow the window's width.
    if (watched == watchedWindow_ && event->type() == QEvent::Resize)
        refresh();
    return QWidget::eventFilter(watched, event);
}

// A release may not arrive once the widget is hidden, so the press is forgotten here, for links
// and the toggle alike.
void CommentText::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    recognizer_.cancel();
    pressedSpan_ = -1;
    pressedToggle_ = false;
}

QList<QRectF> CommentText::rangeBoxes(const Range& range, int visibleLines, bool* cut) const
{
    QList<QRectF> boxes;
    if (cut)
        *cut = false;
    int lineNumber = 0;
    for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        const QPointF blockPos = layout->position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            if (lineNumber++ >= visibleLines) {
                if (cut)
                    *cut = true;
                return boxes;
            }
            const QTextLine line = layout->lineAt(i);
            const int lineStart = block.position() + line.textStart();
            const int s = qMax(range.start, lineStart);
            const int e = qMin(range.end, lineStart + line.textLength());
            if (s >= e)
                continue;
            const qreal x0 = blockPos.x() + line.cursorToX(s - block.position());
            const qreal x1 = blockPos.x() + line.cursorToX(e - block.position());
            const QRectF rect = line.rect().translated(blockPos);
            // In right-to-left text the range's start lies to the right of its end, so the smaller
            // x is the left edge and the width is the absolute difference.
            boxes.append(QRectF(qMin(x0, x1), rect.top(), qAbs(x1 - x0), rect.height()));
        }
    }
    return boxes;
}

// Returns an index into spans_, not into ranges_, or -1. Right and bottom edges are excluded, so a
// point on the border of two adjoining boxes belongs to one of them. Links below the fold have no
// boxes and cannot be hit.
int CommentText::spanAt(const QPointF& pos) const
{
    if (ranges_.isEmpty())
        return -1;
    const QPointF at = pos - documentOrigin();
    const int visibleLines = visibleLineCount();
    for (const Range& range : ranges_) {
        const QList<QRectF> boxes = rangeBoxes(range, visibleLines);
        for (const QRectF& box : boxes)
            if (at.y() >= box.top() && at.y() < box.bottom() && at.x() >= box.left() && at.x() < box.right())
                return range.span;
    }
    return -1;
}

QRectF CommentText::spanRect(int index) const
{
    const QPointF origin = documentOrigin();
    const int visibleLines = visibleLineCount();
    for (const Range& range : ranges_) {
        if (range.span != index)
            continue;
        bool cut = false;
        const QList<QRectF> boxes = rangeBoxes(range, visibleLines, &cut);
        if (!boxes.isEmpty())
            return boxes.first().translated(origin);
        if (cut)
            return {};
    }
    // Plain spans: where their text starts (for tests pressing on plain text).
    if (index >= 0 && index < spans_.size()) {
        QTextCursor cursor(const_cast<QTextDocument*>(&document_));
        // characterCount() includes the final block separator: a document of 10 characters reports
        // 11, and its last valid cursor position is 10. The clamp keeps the position within that.
        cursor.setPosition(int(qMin<qsizetype>(spans_[index].start, document_.characterCount() - 1)));
        const QTextBlock block = cursor.block();
        const QTextLayout* layout = block.layout();
        if (!layout)
            return {};
        const int inBlock = cursor.position() - block.position();
        const QTextLine line = layout->lineForTextPosition(inBlock);
        if (!line.isValid() || line.lineNumber() >= visibleLines)
            return {};
        const qreal x = layout->position().x() + line.cursorToX(inBlock);
        return QRectF(x, layout->position().y() + line.y(), 1, line.height()).translated(origin);
    }
    return {};
}

void CommentText::updateCursor(const QPointF& pos)
{
    const bool overLink = interactiveLinks_ && spanAt(pos) >= 0;
    const bool overToggle = toggleRect_.contains(pos);
    if (overLink || overToggle)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// A link is tried before the toggle. Presses on neither, and buttons other than the left, are
// ignored so that the parent widget can handle them.
void CommentText::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF pos = event->position();
    const int index = interactiveLinks_ ? spanAt(pos) : -1;
    if (index >= 0) {
        pressedSpan_ = index;
        // The callbacks hold a copy of the span, since spans_ may be rebuilt between the press and
        // the moment they run. A tap follows the link, a long press copies its text.
        const CommentSpan span = spans_[index];
        recognizer_.onTap = [this, span] { handleLinkTap(span); };
        recognizer_.onLongPress = [this, span] { copyToClipboard(span.token); };
        recognizer_.pointerDown();
        event->accept();
        return;
    }
    if (toggleRect_.contains(pos)) {
        pressedToggle_ = true;
        event->accept();
        return;
    }
    event->ignore();
}

void CommentText::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (pressedSpan_ >= 0 && spanAt(pos) != pressedSpan_) {
        // Leaving the link takes the gesture away.
        recognizer_.cancel();
        // Coming back onto the link does not revive the press. The toggle is laxer: it looks at
        // the release point alone, so the pointer may leave and return.
        pressedSpan_ = -1;
    }
    updateCursor(pos);
    QWidget::mouseMoveEvent(event);
}

void CommentText::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (pressedSpan_ >= 0) {
        const bool inside = spanAt(pos) == pressedSpan_;
        // Cleared before the recognizer is told, so whatever the tap starts finds no press left
        // over.
        pressedSpan_ = -1;
        if (inside)
            recognizer_.pointerUp();
        else
            recognizer_.cancel();
        event->accept();
        return;
    }
    if (pressedToggle_) {
        pressedToggle_ = false;
        if (toggleRect_.contains(pos)) {
            // The new state is laid out before the signal goes out, so a listener that asks for
            // the height gets the new one.
            setExpanded(!expanded_);
            emit expandedChanged(expanded_);
        }
        event->accept();
        return;
    }
    event->ignore();
}

void CommentText::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    unsetCursor();
}

void CommentText::handleLinkTap(const CommentSpan& span)
{
    QPointer<CommentText> self(this);
    if (onLinkTapPause_) {
        // The pause is run from a local copy, which stays valid even if the member is replaced or
        // the widget destroyed meanwhile. If the widget is gone afterwards, none of its members
        // may be touched, hosts_ included.
        const auto pause = onLinkTapPause_;
        pause();
        if (!self)
            return;
    }
    const CommentLinkTarget target = CommentMarkup::tapTarget(span, hosts_);
    if (target.kind == CommentLinkTarget::Kind::route) {
        emit routeRequested(target.value);
        spawn(GlobalNavigator::instance().pushNamed(target.value));
        return;
    }
    openUrl(target.value);
}

void CommentText::openUrl(const QString& url)
{
    const QString address = CommentMarkup::outsideUrl(url);
    QPointer<CommentText> self(this);
    emit urlRequested(address);
    // A listener may delete the widget in response to the signal; `address` is a local and
    // survives, but the call below needs the object.
    if (!self)
        return;
    // The desktop has no in-app browser tab: the address goes to the clipboard instead.
    copyToClipboard(address);
}

void CommentText::copyToClipboard(const QString& text)
{
    auto& services = TitlePageServices::instance();
    services.copyToClipboard(text);
    // The text is copied even when the widget is hidden, but the message appears only while the
    // comment is on screen to explain it.
    if (isVisible())
        services.showSnackBar(TitlePageServices::SnackBar::copiedToClipboard);
}
