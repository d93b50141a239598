#pragma once
// FittedText: a text that shrinks to fit. It starts at its style's size and shrinks in steps of 1
// logical pixel, down to 12, until it fits in at most 2 lines; it wraps between words and breaks a
// word longer than a line; what still does not fit at size 12 is cut with an ellipsis.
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
                                int maxLines = kMaxLines, double minSize = kMinSize);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setStyle(const ThemeTextStyle& style);
    const ThemeTextStyle& style() const { return style_; }
    // The layout for the current width.
    const FittedTextLayout& currentLayout() const { return layout_; }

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
};
