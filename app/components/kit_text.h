#pragma once
// KitText: a text in a theme text style that wraps, keeps at most `maxLines` lines (cutting the
// rest with an ellipsis), aligns its lines, takes a line height factor and letter spacing, and can
// be made of spans in other colours and weights (rich text without markup).
#include <QList>
#include <QWidget>
#include <optional>

#include "utils/my_theme.h"

struct TextSpan {
    QString text;
    std::optional<QColor> color;
    std::optional<int> weight;
};

class KitText : public QWidget {
    Q_OBJECT
public:
    KitText(const QString& text, const ThemeTextStyle& style, Qt::Alignment alignment = Qt::AlignLeft, int maxLines = 0,
            QWidget* parent = nullptr);

    void setText(const QString& text);
    void setSpans(const QList<TextSpan>& spans);
    void setStyle(const ThemeTextStyle& style);
    void setAlignment(Qt::Alignment alignment);
    void setMaxLines(int maxLines);
    // Line height as a multiple of the font size (0: the font's own).
    void setLineHeight(double factor);
    void setLetterSpacing(double spacing);
    // A fixed width for the text box (0: as wide as it is laid out).
    void setFixedTextWidth(int width);

    QString text() const;
    const QList<TextSpan>& spans() const { return spans_; }
    const ThemeTextStyle& style() const { return style_; }
    // Lines as laid out for `width` (after cutting), and whether the text was cut.
    QStringList linesFor(double width, bool* elided = nullptr) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont baseFont() const;
    double lineAdvance() const;
    void changed();

    QList<TextSpan> spans_;
    ThemeTextStyle style_;
    Qt::Alignment alignment_;
    int maxLines_;
    double lineHeight_ = 0;
    double letterSpacing_ = 0;
    int fixedWidth_ = 0;
};
