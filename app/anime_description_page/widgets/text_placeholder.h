#pragma once
// The animated text skeleton: a rounded bar as wide as `text` would be at `fontSize` on one line
// and as high as that line (line height 1.2) plus 2.5. Its left-to-right gradient moves back and
// forth, 2 s each way, between (c, c2, c) and (c2, c, c2), with c the base colour at 60 % and c2 the
// background colour at 20 % laid over c. The filler text is never visible. The animation runs while
// the skeleton is shown and stops with it.
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <optional>

class QVariantAnimation;

class TextPlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 2000;
    static constexpr qreal kLineHeight = 1.2;
    static constexpr qreal kExtraHeight = 2.5;
    static constexpr qreal kRadius = 8;

    // `fontSize` none: the body text size; `color` none: the body text colour.
    explicit TextPlaceholder(QString text, std::optional<qreal> fontSize = std::nullopt,
                             std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
    ~TextPlaceholder() override;

    // The skeleton's size for a filler text at a font size.
    static QSizeF sizeFor(const QString& text, qreal fontSize);
    QSize sizeHint() const override;
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal fontSize() const;
    QString text_;
    std::optional<qreal> fontSize_;
    std::optional<QColor> color_;
    qreal t_ = 0;
    QPointer<QVariantAnimation> animation_;
};
