#pragma once
// The legend of the franchise page: one chip per relation kind present in the graph (every node's
// kind, and while links are shown every link's kind), in a fixed order, and a last chip for the
// extra links when the graph has any. A chip is a short bar in the kind's colour and the
// lower-case label (13 px, muted text colour); a hidden kind's chip is dimmed to 0.35 and struck
// through. A tap toggles the kind (or the links). Chips flow into as many rows as needed.
#include <QList>
#include <QRectF>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

#include "anime_description_page/franchise/models/franchise_graph.h"

class FranchiseLegend : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFontSize = 13;
    static constexpr double kHiddenOpacity = 0.35;
    static constexpr double kSwatchWidth = 14;
    static constexpr double kSwatchHeight = 3;
    static constexpr double kChipGap = 14;
    static constexpr double kRowGap = 8;
    static constexpr double kSwatchGap = 6;
    static constexpr double kChipHeight = 22;

    explicit FranchiseLegend(QWidget* parent = nullptr);

    // Everything the legend shows; the toggles run on a tap.
    void setState(const FranchiseGraph* graph, const QSet<FranchiseRelationType>& hidden, bool showLinks,
                  std::function<void(FranchiseRelationType)> onToggleType, std::function<void()> onToggleLinks);

    // The chips in order: a kind, or nothing for the links chip.
    struct Chip {
        std::optional<FranchiseRelationType> type;
        QString label;
        bool hidden = false;
        QRectF rect;
    };
    const QList<Chip>& chips() const { return chips_; }
    // The kinds present in a graph, in the legend's order.
    static QList<FranchiseRelationType> presentKinds(const FranchiseGraph& graph, bool showLinks);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double layoutChips(double width, QList<Chip>* chips) const;
    double chipWidth(const Chip& chip) const;

    QList<Chip> chips_;
    std::function<void(FranchiseRelationType)> onToggleType_;
    std::function<void()> onToggleLinks_;
};
