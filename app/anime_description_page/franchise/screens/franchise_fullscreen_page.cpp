/*
 * Builds the franchise page once in the constructor and copies the holder's state into its widgets
 * in refresh(). That runs at the end of construction, on the holder's change signal and on a
 * resize, and shows the body and the floating button only when there is a plane to draw. Legend
 * clicks go the other way: they call the holder, whose notification leads back to refresh(). A
 * tapped node is passed to onOpen_.
 */
#include "anime_description_page/franchise/screens/franchise_fullscreen_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "anime_description_page/franchise/layout/franchise_plane_layout.h"
#include "anime_description_page/franchise/providers/franchise_provider.h"
#include "anime_description_page/franchise/providers/franchise_provider_riverpod.h"
#include "anime_description_page/franchise/widgets/franchise_graph_view.h"
#include "anime_description_page/franchise/widgets/franchise_legend.h"
#include "components/buttons/kit_icon_button.h"
#include "components/icons/app_icons.h"
#include "navigation/global_navigator.h"
#include "utils/my_theme.h"

namespace franchise_fullscreen_page_detail {

// Picks the Russian noun form by the last digit, with 11 to 14 as exceptions: 1 and 21 give
// "тайтл", 3 and 22 give "тайтла", and 0, 5, 11 and 12 give "тайтлов".
QString titlesNoun(int total)
{
    const int mod10 = total % 10;
    const int mod100 = total % 100;
    if (mod10 == 1 && mod100 != 11)
        return QStringLiteral("тайтл");
    if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14))
        return QStringLiteral("тайтла");
    return QStringLiteral("тайтлов");
}

// A round floating button drawn in the accent colour with the icon in the background colour.
class RecenterButton : public QWidget {
public:
    RecenterButton(std::function<void()> onPressed, QWidget* parent) : QWidget(parent), onPressed_(std::move(onPressed))
    {
        setObjectName(QStringLiteral("franchiseRecenterButton"));
        setToolTip(QStringLiteral("К текущему тайтлу"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(FranchiseFullscreenPage::kFabSize, FranchiseFullscreenPage::kFabSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const MyTheme& theme = MyTheme::current();
        p.setPen(Qt::NoPen);
        p.setBrush(theme.accentColor);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
        const double icon = 24;
        AppIcons::paint(p, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon),
                        AppIcons::material(QStringLiteral("my-location")), theme.backgroundColor);
    }
    // Only a left click recenters: pressed and released over the button.
    void mousePressEvent(QMouseEvent* event) override { pressed_ = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Qt keeps sending mouse events to the pressed widget while the button is held, so the
        // release may lie outside it; dragging off the button cancels the click.
        const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        if (event->button() == Qt::LeftButton)
            pressed_ = false;
        if (!click)
            return;
        // A copy is called, so the function object stays alive even if the call destroys this
        // button.
        if (auto run = onPressed_)
            run();
    }

private:
    std::function<void()> onPressed_;
    bool pressed_ = false;
};

} // namespace franchise_fullscreen_page_detail

using namespace franchise_fullscreen_page_detail;

QString franchiseSummary(const FranchiseGraph* graph, const FranchisePlaneLayout* plane)
{
    // The total comes from the graph and the shown count from the plane; a missing plane counts as
    // everything shown. The noun follows the total: 3 of 12 reads "3 из 12 тайтлов".
    const int total = graph ? graph->nodeCount() : 0;
    const int shown = plane ? int(plane->nodes.size()) : total;
    QString text = shown < total ? QString::number(shown) + QStringLiteral(" из ") + QString::number(total)
                                 : QString::number(total);
    text += QLatin1Char(' ') + titlesNoun(total);
    std::optional<int> first;
    std::optional<int> last;
    if (graph) {
        // The years span the whole graph, so hiding a relation kind changes the count but not the
        // range. Titles without a record or date are passed over, and a single year is printed
        // once.
        for (const qint64 id : graph->order) {
            const FranchiseNode& n = graph->nodes[id];
            if (!n.anime || !n.anime->date)
                continue;
            const int year = n.anime->date->date().year();
            first = first ? std::min(*first, year) : year;
            last = last ? std::max(*last, year) : year;
        }
    }
    if (first) {
        text += QStringLiteral(" · ") + QString::number(*first);
        if (*last != *first)
            text += QStringLiteral("–") + QString::number(*last);
    }
    return text;
}

FranchiseFullscreenPage::FranchiseFullscreenPage(OpenCallback onOpen, bool smallWindow, QWidget* parent)
    : QWidget(parent)
    , holder_(FranchiseProviderRiverpod::of(parent))
    , onOpen_(std::move(onOpen))
{
    // The holder was looked up from `parent` in the initialiser list, so the scope has to be
    // attached before this page is made; FranchiseGraphButton::open() does so on the new host.
    setObjectName(QStringLiteral("franchiseFullscreenPage"));
    const MyTheme& theme = MyTheme::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("franchiseAppBar"));
    bar->setFixedHeight(kAppBarHeight);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 16, 0);
    barRow->setSpacing(4);
    close_ = new KitIconButton(AppIcons::close(), 24, 48, [] { GlobalNavigator::instance().pop(); }, bar);
    close_->setObjectName(QStringLiteral("franchiseCloseButton"));
    close_->setToolTip(QStringLiteral("Закрыть"));
    close_->setColor(theme.foregroundColor);
    barRow->addWidget(close_);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = new QLabel(bar);
    title_->setObjectName(QStringLiteral("franchiseTitle"));
    title_->setFont(ThemeTextStyle{QColor(), 17, 600, QStringLiteral("Rubik")}.font());
    title_->setTextFormat(Qt::PlainText);
    summary_ = new QLabel(bar);
    summary_->setObjectName(QStringLiteral("franchiseSummary"));
    summary_->setFont(ThemeTextStyle{QColor(), 13, 400, QStringLiteral("Rubik")}.font());
    titles->addStretch(1);
    titles->addWidget(title_);
    titles->addWidget(summary_);
    titles->addStretch(1);
    barRow->addLayout(titles, 1);
    column->addWidget(bar);

    body_ = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    legend_ = new FranchiseLegend(body_);
    legend_->setContentsMargins(16, 4, 16, 8);
    auto* legendBox = new QWidget(body_);
    auto* legendRow = new QVBoxLayout(legendBox);
    legendRow->setContentsMargins(16, 4, 16, 10);
    legendRow->addWidget(legend_);
    bodyColumn->addWidget(legendBox);
    // The view also keeps this as its initial zoom, to which recenter() flies back.
    const double zoom = smallWindow ? kSmallZoom : kZoom;
    view_ = new FranchiseGraphView(holder_, zoom,
                                   [this](const FranchiseNode& node) {
                                       if (auto open = onOpen_)
                                           open(node);
                                   },
                                   body_);
    bodyColumn->addWidget(view_, 1);
    column->addWidget(body_, 1);

    // A child of the page and not of body_, so it can lie over the graph; that is why refresh()
    // has to hide it separately.
    fab_ = new RecenterButton([this] { if (view_) view_->recenter(); }, this);
    if (holder_)
        connect(holder_, &ChangeNotifier::changed, this, &FranchiseFullscreenPage::refresh);
    // A holder that has finished loading sends no signal for it again, so the present state is
    // read here.
    refresh();
}

void FranchiseFullscreenPage::refresh()
{
    const MyTheme& theme = MyTheme::current();
    FranchiseProvider* h = holder_;
    const QString name = h && h->tree() ? h->tree()->name : QString();
    // One line with an ellipsis: the room is the page's width less the close button and margins
    // (the label's own width is not settled before the first layout pass).
    const int room = std::max(40, width() - kAppBarHeight - 24);
    title_->setText(title_->fontMetrics().elidedText(name.isEmpty() ? QStringLiteral("Франшиза") : name, Qt::ElideRight, room));
    // The tooltip carries the uncut name.
    title_->setToolTip(name);
    QPalette tp = title_->palette();
    tp.setColor(QPalette::WindowText, theme.titleTextStyle.color.isValid() ? theme.titleTextStyle.color : theme.foregroundColor);
    title_->setPalette(tp);
    const FranchiseGraph* graph = h ? h->graph() : nullptr;
    const auto plane = h ? h->plane() : nullptr;
    summary_->setText(franchiseSummary(graph, plane.get()));
    QPalette sp = summary_->palette();
    sp.setColor(QPalette::WindowText, theme.mutedTextColor);
    summary_->setPalette(sp);

    const bool hasBody = graph && plane && !plane->isEmpty();
    body_->setVisible(hasBody);
    fab_->setVisible(hasBody);
    if (!hasBody)
        return;
    // The legend keeps the callbacks after this call returns, so they hold a weak pointer instead
    // of the plain `h`.
    QPointer<FranchiseProvider> weak = holder_;
    legend_->setState(graph, h->hiddenTypes(), h->showLinks(),
                      [weak](FranchiseRelationType t) { if (weak) weak->toggleType(t); },
                      [weak] { if (weak) weak->toggleLinks(); });
    // A resize hands over the same plane object again; setPlaneLayout() compares pointers and
    // returns, so a running flight is not disturbed.
    view_->setPlaneLayout(plane);
}

void FranchiseFullscreenPage::placeFab()
{
    // The button is in no layout and is placed by hand: on a page of 400 by 800 its corner is at
    // (328, 728).
    fab_->move(width() - kFabSize - kFabMargin, height() - kFabSize - kFabMargin);
    fab_->raise();
}

void FranchiseFullscreenPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFab();
    // The title is cut to the page's width, so a new width needs a new text.
    refresh();
}

void FranchiseFullscreenPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), MyTheme::current().backgroundColor);
}
