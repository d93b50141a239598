#include "anime_description_page/widgets/dubs_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/widgets/title_tabs.h"
#include "components/pager/tab_controller.h"
#include "components/animation/kit_animation.h"
#include "components/app_back_button.h"
#include "components/banners/banners.h"
#include "components/icons/app_icon.h"
#include "components/kit_circular_progress.h"
#include "provider_container.h"
#include "settings_page/providers/app_on_review_status_provider.h"
#include "user_profile_page/widgets/profile_image.h"

namespace dubs_tab_detail {

bool reviewMode()
{
    AppOnReviewStatusProvider* review = providers().appOnReviewStatusRiverpod();
    return review && review->isOnReview();
}

QLabel* plain(const QString& text, QWidget* parent, int size = 17)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(size);
    l->setFont(f);
    return l;
}

double easeOutCubic(double t)
{
    return KitCurves::cubic(0.215, 0.61, 0.355, 1.0, t);
}

double easeInCubic(double t)
{
    return KitCurves::cubic(0.55, 0.055, 0.675, 0.19, t);
}

DubsTabSwitch::Frame frameAt(double presence, double height, bool playerOpens)
{
    const double side = playerOpens ? 1.0 : -1.0;
    return {presence, side * DubsTabSwitch::kSlideFraction * height * (1.0 - presence),
            DubsTabSwitch::kStartScale + (1.0 - DubsTabSwitch::kStartScale) * presence};
}

} // namespace dubs_tab_detail

using namespace dubs_tab_detail;

namespace DubsTabSwitch {

Frame incoming(double progress, double height, bool playerOpens)
{
    return frameAt(easeOutCubic(std::clamp(progress, 0.0, 1.0)), height, playerOpens);
}

Frame outgoing(double progress, double height, bool playerOpens)
{
    return frameAt(easeInCubic(1.0 - std::clamp(progress, 0.0, 1.0)), height, playerOpens);
}

} // namespace DubsTabSwitch

namespace dubs_tab_detail {

// Paints both views of a running switch from their pictures, over the tab.
class SwitchOverlay : public QWidget {
public:
    explicit SwitchOverlay(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void start(QPixmap from, QPixmap to, bool playerOpens)
    {
        from_ = std::move(from);
        to_ = std::move(to);
        playerOpens_ = playerOpens;
        progress_ = 0;
        setGeometry(parentWidget()->rect());
        raise();
        show();
        update();
    }
    void setProgress(double progress)
    {
        progress_ = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.fillRect(rect(), palette().window());
        paintView(p, from_, DubsTabSwitch::outgoing(progress_, height(), playerOpens_));
        paintView(p, to_, DubsTabSwitch::incoming(progress_, height(), playerOpens_));
    }

private:
    void paintView(QPainter& p, const QPixmap& view, const DubsTabSwitch::Frame& f)
    {
        if (view.isNull() || f.opacity <= 0)
            return;
        p.save();
        p.setOpacity(f.opacity);
        const QPointF centre = QRectF(rect()).center();
        p.translate(centre.x(), centre.y() + f.offset);
        p.scale(f.scale, f.scale);
        p.translate(-centre.x(), -centre.y());
        p.drawPixmap(rect(), view);
        p.restore();
    }
    QPixmap from_, to_;
    bool playerOpens_ = true;
    double progress_ = 0;
};

} // namespace dubs_tab_detail

namespace DubsTabTexts {

QString title(const Anime& anime, bool review)
{
    if (review || (anime.kodikStudios.isEmpty() && !anime.trailers.isEmpty()))
        return QStringLiteral("Трейлеры");
    return QStringLiteral("Озвучки");
}

int headerHeight(const Anime& anime)
{
    return anime.showsNextEpisodeCountdown() ? 148 : 70;
}

QString nextEpisodeLabel(const QString& countdown)
{
    if (countdown == QStringLiteral("сегодня") || countdown == QStringLiteral("завтра"))
        return QStringLiteral("Новый эпизод");
    return QStringLiteral("Новый эпизод через");
}

} // namespace DubsTabTexts

DubsTab::DubsTab(TitlePageContext page, QWidget* parent) : QWidget(parent), page_(std::move(page))
{
    setObjectName(QStringLiteral("dubsTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);
    listPage_ = new QWidget;
    listPage_->setObjectName(QStringLiteral("dubsList"));
    auto* lp = new QVBoxLayout(listPage_);
    lp->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    auto* back = new AppBackButton(listPage_, [this] {
        if (page_.tabs)
            page_.tabs->animateTo(TitleTabs::kDescriptionTab);
    });
    bar->addWidget(back);
    title_ = plain(QString(), listPage_, 22);
    title_->setObjectName(QStringLiteral("dubsTabTitle"));
    bar->addWidget(title_, 1);
    lp->addLayout(bar);
    auto* scroll = new QScrollArea(listPage_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    listColumn_ = new QVBoxLayout(content);
    listColumn_->setSpacing(6);
    scroll->setWidget(content);
    lp->addWidget(scroll, 1);
    stack_->addWidget(listPage_);
    overlay_ = new SwitchOverlay(this);
    overlay_->hide();
    switch_ = new KitAnimationController(DubsTabSwitch::kDurationMs, this);
    connect(switch_, &KitAnimationController::valueChanged, this, [this](double v) { overlay_->setProgress(v); });
    connect(switch_, &KitAnimationController::completed, overlay_, &QWidget::hide);
    if (page_.anime)
        connect(page_.anime, &ChangeNotifier::changed, this, &DubsTab::refresh);
    if (page_.dubs)
        connect(page_.dubs, &ChangeNotifier::changed, this, &DubsTab::refresh);
    if (page_.player)
        connect(page_.player, &ChangeNotifier::changed, this, &DubsTab::refresh);
    // The review-mode flag is watched: the title follows it while the tab exists.
    if (AppOnReviewStatusProvider* review = providers().appOnReviewStatusRiverpod())
        connect(review, &ChangeNotifier::changed, this, &DubsTab::refresh);
    if (page_.tabs)
        connect(page_.tabs, &TabController::indexChanged, this, [this] {
            if (auto* banner = findChild<NoDubsBanner*>())
                banner->setAnimateNoise(page_.tabs->index() == TitleTabs::kPlayerTab);
        });
    refresh();
}

QString DubsTab::appBarTitle() const
{
    return title_->text();
}

int DubsTab::headerHeight() const
{
    return page_.anime ? DubsTabTexts::headerHeight(*page_.anime->anime) : 70;
}

QStringList DubsTab::headerTexts() const
{
    QStringList out;
    if (!page_.anime)
        return out;
    const Anime& a = *page_.anime->anime;
    out << QStringLiteral("Серий") << QString::number(a.currentEpisodes);
    if (a.showsNextEpisodeCountdown())
        if (auto t = a.getNextEpisodeTime())
            out << DubsTabTexts::nextEpisodeLabel(*t) << *t;
    return out;
}

void DubsTab::refresh()
{
    if (!page_.anime)
        return;
    const Anime& a = *page_.anime->anime;
    title_->setText(DubsTabTexts::title(a, reviewMode()));
    View next;
    if (a.isLicensed && a.trailers.isEmpty())
        next = View::licensed;
    else if (page_.dubs && (page_.dubs->currentStudio || page_.dubs->trailer))
        next = View::player;
    else
        next = View::list;
    const bool switching = (next == View::player) != (view_ == View::player);
    QPixmap before;
    if (switching && isVisible() && stack_->currentWidget())
        before = stack_->currentWidget()->grab();
    if (next == View::player) {
        if (!playerBody_) {
            playerBody_ = TitlePageHosts::instance().mobilePlayerBody(page_);
            playerBody_->setObjectName(QStringLiteral("playerTab"));
            stack_->addWidget(playerBody_);
        }
        stack_->setCurrentWidget(playerBody_);
    } else {
        if (playerBody_) {
            stack_->removeWidget(playerBody_);
            playerBody_->deleteLater();
            playerBody_ = nullptr;
        }
        stack_->setCurrentWidget(listPage_);
    }
    view_ = next;
    rebuildList();
    if (switching && !before.isNull())
        startSwitch(next == View::player, before);
}

void DubsTab::startSwitch(bool playerOpens, const QPixmap& before)
{
    QWidget* now = stack_->currentWidget();
    if (now && now->layout())
        now->layout()->activate();
    overlay_->start(before, now ? now->grab() : QPixmap(), playerOpens);
    switch_->setValue(0.0);
    switch_->animateTo(1.0, DubsTabSwitch::kDurationMs, &KitCurves::linear);
}

bool DubsTab::isSwitching() const
{
    return switch_->isAnimating();
}

double DubsTab::switchProgress() const
{
    return switch_->value();
}

void DubsTab::rebuildList()
{
    const Anime& a = *page_.anime->anime;
    const bool initialised = page_.dubs && page_.dubs->isInitialized;
    ListState state = !initialised && view_ != View::licensed ? ListState::loading
                      : (a.kodikStudios.isEmpty() && a.trailers.isEmpty()) ? ListState::noVideo
                                                                             : ListState::items;
    QStringList sig{QString::number(int(view_)), QString::number(int(state)), headerTexts().join(QLatin1Char('|'))};
    if (page_.dubs)
        for (const KodikStudioPtr& s : page_.dubs->sortedStudios())
            sig << QString::number(s->id);
    const QString signature = sig.join(QLatin1Char(','));
    if (signature == listSignature_)
        return;
    listSignature_ = signature;
    listState_ = state;
    while (QLayoutItem* item = listColumn_->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    QWidget* parent = listColumn_->parentWidget();
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("dubsHeader"));
    header->setFixedHeight(headerHeight());
    auto* hcol = new QVBoxLayout(header);
    const QStringList texts = headerTexts();
    // EpisodesCountCard and NextEpisodeCard: icon-and-value tiles without a tap action.
    for (int i = 0; i + 1 < texts.size(); i += 2) {
        auto* value = plain(texts[i + 1], header);
        value->setFixedWidth(80);
        value->setAlignment(Qt::AlignCenter);
        auto* icon = new AppIcon(i == 0 ? AppIcons::episodes() : AppIcons::material(QStringLiteral("hourglass")), 26,
                                 std::nullopt, {}, header);
        auto* tile = new ProfileIconWidgetButton(icon, {}, plain(texts[i], header), value, std::nullopt, header);
        tile->setObjectName(i == 0 ? QStringLiteral("episodesCountCard") : QStringLiteral("nextEpisodeCard"));
        hcol->addWidget(tile);
    }
    listColumn_->addWidget(header);
    divider_ = false;
    if (view_ == View::licensed) {
        listColumn_->addSpacing(50);
        auto* banner = new AnimeLicensedBanner(parent);
        banner->setObjectName(QStringLiteral("licensedBanner"));
        listColumn_->addWidget(banner);
    } else if (state == ListState::loading) {
        auto* l = new KitCircularProgress(36, parent);
        l->setObjectName(QStringLiteral("dubsLoading"));
        listColumn_->addWidget(l, 1, Qt::AlignCenter);
    } else if (state == ListState::noVideo) {
        listColumn_->addSpacing(50);
        // The picture's noise runs only while the player tab is the one shown.
        auto* banner = new NoDubsBanner(page_.tabs && page_.tabs->index() == TitleTabs::kPlayerTab, parent);
        banner->setObjectName(QStringLiteral("noDubsBanner"));
        listColumn_->addWidget(banner);
    } else {
        for (const KodikStudioPtr& s : page_.dubs->sortedStudios())
            if (QWidget* row = TitlePageHosts::instance().dubListTile(page_, s))
                listColumn_->addWidget(row);
        if (!a.kodikStudios.isEmpty() && !a.trailers.isEmpty()) {
            divider_ = true;
            auto* d = plain(QStringLiteral("ТРЕЙЛЕРЫ"), parent, 16);
            d->setObjectName(QStringLiteral("trailersDivider"));
            listColumn_->addWidget(d);
        }
        for (const AnimeTrailer& t : a.trailers)
            if (QWidget* row = TitlePageHosts::instance().trailerListTile(page_, t))
                listColumn_->addWidget(row);
        listColumn_->addSpacing(50);
    }
    listColumn_->addStretch(1);
}

bool DubsTab::mayClose() const
{
    const bool playing = page_.player && page_.player->isPlaying();
    return page_.tabs && page_.tabs->index() == TitleTabs::kDescriptionTab && !playing;
}

bool DubsTab::handleBack()
{
    const bool playing = page_.player && page_.player->isPlaying();
    const bool closes = mayClose();
    if (PlayerInterfaceProvider* ui = page_.playerInterface) {
        if (ui->isLocked)
            ui->toggleLock(false);
        if (!ui->showPlayerInterface)
            ui->togglePlayerInterface();
    }
    if (playing) {
        page_.player->pause();
    } else if (!page_.dubs || (!page_.dubs->currentStudio && !page_.dubs->trailer)) {
        if (page_.tabs)
            page_.tabs->animateTo(TitleTabs::kDescriptionTab);
    } else {
        if (page_.player)
            page_.player->disposePlayers();
        page_.dubs->resetDub();
    }
    return closes;
}
