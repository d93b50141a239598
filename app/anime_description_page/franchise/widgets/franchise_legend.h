#pragma once
// The legend of the franchise page: one chip per relation kind present in the graph (every node's
// kind, and while links are shown every link's kind), in a fixed order, and a last chip for the
// extra links when the graph has any. A chip is a short bar in the kind's colour and the
// lower-case label (13 px, muted text colour); a hidden kind's chip is dimmed to 0.35 and struck
// through, the change running over 150 ms on the kit's FrameTicker (the opacity linearly, the
// strike from the middle of the run on; a chip seen for the first time, or while the legend is
// hidden, takes its state at once). A tap toggles the kind (or the links). Chips flow into as many
// rows as needed.
#include <QHash>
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
    static constexpr qint64 kToggleMs = 150;

    explicit FranchiseLegend(QWidget* parent = nullptr);
    ~FranchiseLegend() override;

    // Everything the legend shows; the toggles run on a tap.
    void setState(const FranchiseGraph* graph, const QSet<FranchiseRelationType>& hidden, bool showLinks,
                  std::function<void(FranchiseRelationType)> onToggleType, std::function<void()> onToggleLinks);

    // The chips in order: a kind, or nothing for the links chip.
    struct Chip {
        std::optional<FranchiseRelationType> type;
        QString label;
        bool hidden = false;
        QRectF rect;
        // How far the chip is towards its hidden look: 0 shown, 1 hidden (moves over kToggleMs).
        double hiddenProgress = 0;

        double opacity() const { return 1.0 - (1.0 - kHiddenOpacity) * hiddenProgress; }
        bool struckThrough() const { return hiddenProgress >= 0.5; }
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
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The chip under `point` (its key), or nothing.
    std::optional<int> chipAt(const QPointF& point) const;
    double layoutChips(double width, QList<Chip>* chips) const;
    double chipWidth(const Chip& chip) const;
    static int keyOf(const Chip& chip);
    void onTick(qint64 nowMs);
    void stopTicker();

    // A chip's look on its way between shown and hidden, by chip key (the kind, -1 for the links).
    struct Fade {
        double from = 0;
        double to = 0;
        qint64 startMs = 0;
    };
    QHash<int, double> progress_;
    QHash<int, Fade> fades_;
    int tickerId_ = 0;

    QList<Chip> chips_;
    std::optional<int> pressedChip_;
    std::function<void(FranchiseRelationType)> onToggleType_;
    std::function<void()> onToggleLinks_;
};
