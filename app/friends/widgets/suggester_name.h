#pragma once
// The name of the friend who suggested a title.
//   SuggesterName      a person icon in the suggested-status colour (17 on small windows, 19
//                      otherwise), a gap of 4 and the name (16, weight 500, one line, ellipsis) in
//                      the given colour or the secondary text colour; the list card shows it.
//   SuggesterNameCard  the same on a dark chip (0xFF0C0C0F, small radius, 24 high on small windows
//                      and 28 otherwise, inset 6 left and 8 right), the name in 0xFFE0E0E0; the grid
//                      card shows it.
// Both paint themselves and take the width they are given; the name is plain text.
#include <QColor>
#include <QWidget>
#include <optional>

class QPainter;

class SuggesterName : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kGap = 4;
    static constexpr qreal kTextSize = 16;

    explicit SuggesterName(QString name, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
    // Paints the row into `rect` (icon at the left, name elided to the rest).
    static void paint(QPainter& p, const QRectF& rect, const QString& name, const QColor& color, bool smallWindow);
    static qreal iconSize(bool smallWindow) { return smallWindow ? 17 : 19; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    std::optional<QColor> color_;
};

class SuggesterNameCard : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kChipColor = 0xFF0C0C0F;
    static constexpr QRgb kTextColor = 0xFFE0E0E0;
    static constexpr qreal kLeftInset = 6;
    static constexpr qreal kRightInset = 8;

    explicit SuggesterNameCard(QString name, QWidget* parent = nullptr);
    static void paint(QPainter& p, const QRectF& rect, const QString& name, bool smallWindow);
    // The chip's natural size (it may be given less width; the name is then cut).
    static QSizeF sizeFor(const QString& name, bool smallWindow);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
};
