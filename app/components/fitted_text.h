#pragma once
// FittedText: a text that shrinks to fit. It starts at its style's size and shrinks in steps of 1
// logical pixel, down to 12, until it fits in at most 2 lines (and, when a text height is set,
// those lines within it); it wraps between words and breaks a word longer than a line; what still
// does not fit at size 12 is cut with an ellipsis. Lines stand at the left unless another
// horizontal alignment is set; an optional soft shadow lies under the text.
#include <QStringList>
#include <QWidget>

#include "utils/my_theme.h"

struct FittedTextLayout {
    double fontSize = 0;
    QStringList lines;
    bool elided = false;
};

class FittedText : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinSize = 12;
    static constexpr int kMaxLines = 2;

    FittedText(const QString& text, const ThemeTextStyle& style, QWidget* parent = nullptr);

    // The fitting rule for a box `width` wide.
    static FittedTextLayout fit(const QString& text, const ThemeTextStyle& style, double width,
                                int maxLines = kMaxLines, double minSize = kMinSize, double maxHeight = 0);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setStyle(const ThemeTextStyle& style);
    const ThemeTextStyle& style() const { return style_; }
    // The layout for the current width.
    const FittedTextLayout& currentLayout() const { return layout_; }
    // The lines also fit within `height` (0: no limit).
    void setMaxTextHeight(double height);
    // At most `lines` lines (2 unless set).
    void setMaxLines(int lines);
    void setHorizontalAlignment(Qt::Alignment alignment);
    // A shadow of `color` blurred by `blur` under the text (an invalid colour: none).
    void setShadow(const QColor& color, double blur);
    QColor shadowColor() const { return shadow_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    QString text_;
    ThemeTextStyle style_;
    FittedTextLayout layout_;
    double maxTextHeight_ = 0;
    int maxLines_ = kMaxLines;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    QColor shadow_;
    double shadowBlur_ = 0;
};
