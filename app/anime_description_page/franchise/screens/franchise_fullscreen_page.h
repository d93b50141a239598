#pragma once
// The franchise page, over the title page: an app bar (close button "Закрыть", the franchise name
// or "Франшиза", the summary line under it), the legend, and filling the rest the interactive
// graph; a floating button "К текущему тайтлу" flies back to the current title. It reads the
// franchise state of the FranchiseProviderRiverpod above it and follows its changes; with no
// graph or an empty plane the body is empty.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "anime_description_page/franchise/models/franchise_graph.h"

class FranchiseGraphView;
class FranchiseLegend;
class FranchisePlaneLayout;
class FranchiseProvider;
class KitIconButton;
class QLabel;

// "7 из 12 тайтлов · 2006–2019": the shown and total title counts and the release years of the
// whole franchise.
QString franchiseSummary(const FranchiseGraph* graph, const FranchisePlaneLayout* plane);

class FranchiseFullscreenPage : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSmallZoom = 1.3;
    static constexpr double kZoom = 1.6;
    static constexpr int kAppBarHeight = 56;
    static constexpr int kFabSize = 56;
    static constexpr int kFabMargin = 16;

    using OpenCallback = std::function<void(const FranchiseNode& node)>;

    // `parent` must carry (or sit below) the FranchiseProviderRiverpod of the franchise;
    // `smallWindow`: the window is below 768 wide (a closer initial zoom).
    FranchiseFullscreenPage(OpenCallback onOpen, bool smallWindow, QWidget* parent);

    FranchiseGraphView* graphView() const { return view_; }
    FranchiseLegend* legend() const { return legend_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* summaryLabel() const { return summary_; }
    QWidget* recenterButton() const { return fab_; }
    KitIconButton* closeButton() const { return close_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void placeFab();

    QPointer<FranchiseProvider> holder_;
    OpenCallback onOpen_;
    KitIconButton* close_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* summary_ = nullptr;
    FranchiseLegend* legend_ = nullptr;
    QWidget* body_ = nullptr;
    FranchiseGraphView* view_ = nullptr;
    QWidget* fab_ = nullptr;
};
