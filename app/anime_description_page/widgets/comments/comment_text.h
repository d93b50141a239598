#pragma once
// The body of a comment or reply as the user sees it: plain text in the theme's body style (16 px
// on windows narrower than 768, 18 otherwise), links to the product's and the sibling product's
// pages as chips (logo, label, "#", id), links to the maker's site and the maker's chat handles
// blue and underlined, everything else as written.
//
// The text is outside input and is shown as text only: the display is built with
// QTextCursor::insertText and character formats (a chip is its logo as an inline image joined to
// its label), never from HTML.
//
// Folding: the text is measured at the window's width; when it takes more than five lines there,
// it shows five lines (the fifth fading out) and the toggle "Развернуть" under it, and "Скрыть"
// while expanded. Clicking the toggle flips the expanded flag (expandedChanged tells the owner, a
// recycled card keeps it per item and hands it back with setExpanded).
//
// Links and chips react only while interactiveLinks is set (the default): a press shorter than
// 300 ms taps, a longer one copies the token and shows "Скопированно". A tap first runs the pause
// action, then either asks for an in-app route (an address on the web-app host with the path
// "/anime/<id>" or "/profile/<id>", id positive: routeRequested, then the route is pushed) or
// opens the address outside; the desktop has no in-app browser tab, so the address is copied and
// "Скопированно" shown (urlRequested tells the owner first).
//
// The spoiler and reported overlays are the owner's: it wraps this widget in them.
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRectF>
#include <QTextDocument>
#include <QWidget>
#include <functional>

#include "anime_description_page/logic/comment_markup.h"
#include "utils/combined_tap_and_long_press_gesture_recognizer.h"
#include "utils/my_theme.h"

class CommentText : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSmallScreenWidth = 768;
    static constexpr qreal kSmallFontSize = 16;
    static constexpr qreal kFontSize = 18;
    static constexpr qreal kChipLogoSize = 14;
    static constexpr qreal kChipGap = 2;
    static constexpr qreal kToggleGap = 3;
    static constexpr qreal kToggleFontSize = 16;
    static constexpr qreal kToggleOpacity = 0.7;
    // Flutter's Colors.blue, the colour of links and chip labels.
    static constexpr QRgb kLinkColor = 0xFF2196F3;

    explicit CommentText(QWidget* parent = nullptr);
    ~CommentText() override;

    // The body as stored. A different text rebuilds the spans and keeps the expanded flag (the
    // owner resets it for a different item).
    void setText(const QString& text);
    QString text() const { return text_; }

    // Links and chips react to presses (true by default).
    void setInteractiveLinks(bool interactive);
    bool interactiveLinks() const { return interactiveLinks_; }

    // Runs before a tap on a link or chip is handled (the page player's pause).
    void setOnLinkTapPause(std::function<void()> pause) { onLinkTapPause_ = std::move(pause); }

    // Long text shown in full. Does not emit expandedChanged.
    void setExpanded(bool expanded);
    bool expanded() const { return expanded_; }

    // Space around the whole block.
    void setOuterInsets(const QMargins& insets);

    // Whether the text takes more than five lines at the window's width.
    bool isLong() const { return long_; }
    // Whether the display is cut at five lines now (long and not expanded).
    bool isFolded() const { return long_ && !expanded_; }
    // The text's spans, in order.
    const QList<CommentSpan>& spans() const { return spans_; }
    // Where span `index` is shown (its first visible piece, widget coordinates); empty when it is
    // not shown (folded away) or there is no such span.
    QRectF spanRect(int index) const;
    // Where the toggle label is; empty when the text is not long.
    QRectF toggleRect() const { return toggleRect_; }
    // The toggle's text ("Развернуть", "Скрыть" or empty).
    QString toggleText() const;
    // Lines shown (after the fold).
    int visibleLineCount() const;
    // The text as displayed (a chip is U+FFFC for its logo, U+2060 and its label; line breaks are
    // U+2028).
    QString displayedText() const { return document_.toRawText(); }
    // The font size in use (16 or 18).
    qreal fontSize() const { return fontSize_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A tap asks for this in-app route; it is pushed right after.
    void routeRequested(const QString& route);
    // A tap asks for this outside address; it is copied right after (no browser tab here).
    void urlRequested(const QString& url);
    // The toggle flipped the expanded flag.
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ThemeTextStyle baseStyle() const;
    qreal windowWidth() const;
    // Rebuilds the spans when the text, font size or style changed, then the document when any
    // of its inputs changed, then the fold.
    void refresh();
    void rebuildDocument();
    void relayout();
    QImage chipLogo(CommentSpanKind kind, const QColor& color) const;
    // Document height of the first `lines` lines (all when negative).
    qreal linesHeight(int lines) const;
    int spanAt(const QPointF& pos) const;
    QPointF documentOrigin() const;
    void handleLinkTap(const CommentSpan& span);
    void openUrl(const QString& url);
    void copyToClipboard(const QString& text);
    void updateCursor(const QPointF& pos);

    struct Range {
        int span = -1;
        int start = 0; // document positions
        int end = 0;
    };
    // The boxes `range` takes on the first `visibleLines` lines, one a line, in document coordinates;
    // `cut` tells whether the document has lines past those.
    QList<QRectF> rangeBoxes(const Range& range, int visibleLines, bool* cut = nullptr) const;

    QString text_;
    bool interactiveLinks_ = true;
    bool expanded_ = false;
    bool long_ = false;
    QMargins insets_;
    std::function<void()> onLinkTapPause_;
    CommentLinkHosts hosts_;

    // Inputs of the last span build and of the last document build.
    bool spansBuilt_ = false;
    QString spansText_;
    qreal spansFontSize_ = 0;
    ThemeTextStyle spansStyle_;
    bool documentInteractive_ = true;
    qreal documentDpr_ = 0;
    bool documentDirty_ = true;

    qreal fontSize_ = kFontSize;
    QList<CommentSpan> spans_;
    QList<Range> ranges_;
    QTextDocument document_;
    QRectF toggleRect_;

    CombinedTapAndLongPressGestureRecognizer recognizer_;
    int pressedSpan_ = -1;
    bool pressedToggle_ = false;
    QPointer<QWidget> watchedWindow_;
};
