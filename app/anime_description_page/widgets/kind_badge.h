#pragma once
// The kind ribbon in a poster's corner: a band between the top edge, the right edge and the
// corner-to-corner diagonal, filled with the kind's gradient and carrying its short name ("TV",
// "Movie", …) turned 45°. Painted in one pass (path, shadow, gradient, text): a card grid draws one
// per card. A kind without an id counts as id 10 ("---"); an id the kind tables do not hold draws a
// grey ribbon without a name.
#include <QWidget>
#include <optional>

class QPainter;

class BadgePainter {
public:
    static constexpr double kDefaultSize = 55;
    // The name's font size for a badge of size `a`: a / 8 + 6.
    static double fontSize(double a) { return a / 8 + 6; }
    // The short name shown for a kind id (none: id 10).
    static QString shortName(std::optional<qint64> kindId);
    // Paints the badge into the square of side `size` whose top-left corner is `origin`.
    static void paint(QPainter& p, QPointF origin, double size, std::optional<qint64> kindId, bool disabled);
};

class KindBadge : public QWidget {
    Q_OBJECT
public:
    explicit KindBadge(std::optional<qint64> kindId, double size = BadgePainter::kDefaultSize, bool disabled = false,
                       QWidget* parent = nullptr);
    void setKind(std::optional<qint64> kindId);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<qint64> kindId_;
    double size_;
    bool disabled_;
};
