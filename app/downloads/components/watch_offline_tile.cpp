/*
 * Draws one episode row and turns its gestures into playback, repair or retry. Data flows one way:
 * a new set of inputs replaces the old one, a lifecycle state is derived from it, and the labels,
 * the progress layer and the trailing control are set from that state. The menu, the tooltip and
 * the gestures read the same stored state later, so they agree with what is shown. Opening outside
 * the application goes through one process-wide opener that has to be installed first; while there
 * is none, the attempt counts as failed.
 */
#include "downloads/components/watch_offline_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "components/popup_item.h"
#include "components/buttons/kit_icon_button.h"
#include "components/download_card_clipper.h"
#include "components/icons/app_icons.h"
#include "components/item_list_card.h"
#include "components/kit_circular_progress.h"
#include "components/snack_bars.h"
#include "downloads/components/offline_tile_card.h"
#include "downloads/logic/episode_downloader.h"
#include "downloads/models/offline_library_values.h"
#include "downloads/models/offline_player_args.h"
#include "navigation/global_navigator.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/shared_prefs.h"
#include "utils/size_extensions.h"

namespace watch_offline_tile_detail {

constexpr int kControlBox = 40;
constexpr int kControlIcon = 22;
constexpr int kSpinner = 20;
constexpr int kNumberWidth = 44;
constexpr int kWatchBarWidth = 40;
constexpr int kWatchBarHeight = 4;
constexpr double kLayerAlpha = 0.22;

// A function-local static is created at first use, so it can be set regardless of the order of
// static initialization. It stays empty until set, and the code that calls it tests for that.
WatchOfflineTile::ExternalOpener& opener()
{
    static WatchOfflineTile::ExternalOpener o;
    return o;
}

// The download or repair progress behind the row, clipped to the card's outline.
class ProgressLayer : public QWidget {
public:
    // The layer is raised above the card, so it must let mouse events through, or the card under
    // it would get no taps.
    explicit ProgressLayer(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setValue(std::optional<double> v)
    {
        value_ = v;
        // No value hides the layer, while a value of 0 keeps it visible with nothing filled.
        setVisible(bool(v));
        update();
    }
    std::optional<double> value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!value_)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The fill is a plain rectangle, so the clip is what keeps its corners inside the rounded
        // card.
        p.setClipPath(DownloadCardClipper(WatchOfflineTile::kCardRadius).getClip(size()));
        QColor c = MyTheme::current().accentColor;
        c.setAlphaF(kLayerAlpha);
        // The value is a fraction of the width: 0.25 on a row 400 pixels wide fills 100.
        p.fillRect(QRectF(0, 0, width() * *value_, height()), c);
    }

private:
    std::optional<double> value_;
};

// The small watch-progress bar of a numbered row.
class WatchBar : public QWidget {
public:
    explicit WatchBar(QWidget* parent) : QWidget(parent) { setFixedSize(kWatchBarWidth, kWatchBarHeight); }
    void setValue(double v)
    {
        value_ = v;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor track = MyTheme::current().secondaryTextStyle.color;
        track.setAlphaF(0.3);
        p.setBrush(track);
        p.drawRoundedRect(rect(), 2, 2);
        p.setBrush(MyTheme::current().accentColor);
        // The filled part lies over the track: a value of 0.5 covers 20 of the 40 pixels.
        p.drawRoundedRect(QRectF(0, 0, width() * value_, height()), 2, 2);
    }

private:
    double value_ = 0;
};

QLabel* label(QWidget* parent, const ThemeTextStyle& style)
{
    auto* l = new QLabel(parent);
    // QLabel guesses the format by default, so an episode name with tags in it would be shown as
    // markup.
    l->setTextFormat(Qt::PlainText);
    l->setFont(style.font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, style.color);
    l->setPalette(pal);
    return l;
}

} // namespace watch_offline_tile_detail

// ---- EpisodeFillerBadge -------------------------------------------------------------------------

EpisodeFillerBadge::EpisodeFillerBadge(bool compact, QWidget* parent) : QWidget(parent), compact_(compact)
{
    setObjectName(QStringLiteral("episodeFillerBadge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void EpisodeFillerBadge::setCompact(bool compact)
{
    if (compact_ == compact)
        return;
    compact_ = compact;
    // The size hint depends on the text, so the layout must ask for it again; a repaint alone
    // would leave the short "Ф" in the wide box or cut "ФИЛЛЕР".
    updateGeometry();
    update();
}

QString EpisodeFillerBadge::text() const
{
    return compact_ ? QStringLiteral("Ф") : QStringLiteral("ФИЛЛЕР");
}

QSize EpisodeFillerBadge::sizeHint() const
{
    // Measures with the same style at size 11 that paintEvent draws with; the two must change
    // together or the text no longer fits its frame. The extra 10 and 4 pixels leave 5 at each
    // side and 2 above and below.
    QFont f = MyTheme::current().secondaryTextStyle.withSize(11).font();
    const QFontMetrics fm(f);
    return QSize(fm.horizontalAdvance(text()) + 10, fm.height() + 4);
}

void EpisodeFillerBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeTextStyle style = MyTheme::current().secondaryTextStyle.withSize(11);
    p.setPen(QPen(style.color, 1));
    // A pen 1 pixel wide is centred on its path, so the outline moves in by half a pixel to stay
    // whole inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setFont(style.font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- WatchOfflineTile ---------------------------------------------------------------------------

void WatchOfflineTile::setExternalOpener(ExternalOpener o)
{
    // Replaces the opener for all tiles. A call already running keeps its own copy of the earlier
    // one.
    watch_offline_tile_detail::opener() = std::move(o);
}

WatchOfflineTile::WatchOfflineTile(WatchOfflineTileInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs))
{
    setObjectName(QStringLiteral("watchOfflineTile"));
    const MyTheme& theme = MyTheme::current();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 0, 4, 0);
    row->setSpacing(10);
    number_ = watch_offline_tile_detail::label(content, theme.titleTextStyle.withSize(24).withWeight(600));
    number_->setObjectName(QStringLiteral("tileNumber"));
    number_->setMinimumWidth(watch_offline_tile_detail::kNumberWidth);
    row->addWidget(number_);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    kind_ = watch_offline_tile_detail::label(content, theme.bodyTextStyle.withWeight(600));
    kind_->setObjectName(QStringLiteral("tileKind"));
    title_ = watch_offline_tile_detail::label(content, theme.bodyTextStyle.withWeight(600));
    title_->setObjectName(QStringLiteral("tileTitle"));
    // With the Ignored policy a long name does not widen the row; the label gets the space the
    // layout has left for it.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    filler_ = new EpisodeFillerBadge(false, content);
    top->addWidget(kind_);
    top->addWidget(title_, 1);
    top->addWidget(filler_);
    top->addStretch(0);
    column->addLayout(top);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    subtitle_ = watch_offline_tile_detail::label(content, theme.secondaryTextStyle.withSize(12));
    subtitle_->setObjectName(QStringLiteral("tileSubtitle"));
    watchBar_ = new watch_offline_tile_detail::WatchBar(content);
    bottom->addWidget(subtitle_);
    bottom->addWidget(watchBar_, 0, Qt::AlignVCenter);
    bottom->addStretch(1);
    column->addLayout(bottom);
    row->addLayout(column, 1);

    trailing_ = new QWidget;
    trailing_->setFixedSize(watch_offline_tile_detail::kControlBox, watch_offline_tile_detail::kControlBox);
    // The pages are found by index in refresh(), so the order they are added in is fixed: spinner
    // 0, cancel 1, menu 2, empty 3.
    trailingStack_ = new QStackedLayout(trailing_);
    auto* spinnerBox = new QWidget;
    auto* spinnerLayout = new QHBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinner_ = new KitCircularProgress(watch_offline_tile_detail::kSpinner);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    trailingStack_->addWidget(spinnerBox);
    // Gets no handler here: refresh() sets the one that fits, for a repair or for a queued
    // download, whenever it chooses this control.
    cancel_ = new KitIconButton(AppIcons::material(QStringLiteral("close")), watch_offline_tile_detail::kControlIcon, watch_offline_tile_detail::kControlBox);
    cancel_->setObjectName(QStringLiteral("tileCancel"));
    cancel_->setColor(theme.errorColor);
    trailingStack_->addWidget(cancel_);
    QPointer<WatchOfflineTile> self = this;
    menu_ = new KitIconButton(AppIcons::material(QStringLiteral("more-vert")), watch_offline_tile_detail::kControlIcon, watch_offline_tile_detail::kControlBox, [self] {
        if (self)
            self->openMenu();
    });
    menu_->setObjectName(QStringLiteral("tileMenu"));
    trailingStack_->addWidget(menu_);
    empty_ = new QWidget;
    trailingStack_->addWidget(empty_);

    // The card has to exist before the layer is placed, as resizeEvent copies the card's geometry
    // to it.
    card_ = fillWithTileCard(this, &WatchOfflineTile::tap, &WatchOfflineTile::longPress, content, trailing_);
    progressLayer_ = new watch_offline_tile_detail::ProgressLayer(this);
    refresh();
}

void WatchOfflineTile::setInputs(WatchOfflineTileInputs inputs)
{
    inputs_ = std::move(inputs);
    refresh();
}

QString WatchOfflineTile::kindText() const
{
    // The conditional gives a temporary optional whose life the reference extends. A null episode
    // gives an empty one and ends as "Серия"; a movie that is also marked special counts as a
    // movie.
    const auto& m = inputs_.episode ? inputs_.episode->metadata : std::nullopt;
    if (m && m->isMovie)
        return QStringLiteral("Фильм");
    if (m && m->isSpecial)
        return QStringLiteral("Спешл");
    return QStringLiteral("Серия");
}

// Joins what is known, so "1080p" with a status "Пауза" would give "1080p • Пауза", and one part
// alone has no separator. It reads state_, which refresh() must therefore set first.
QString WatchOfflineTile::subtitle() const
{
    QStringList parts;
    if (inputs_.episode) {
        const QString quality = OfflineLibrary::qualityLabel(*inputs_.episode);
        if (!quality.isEmpty())
            parts << quality;
    }
    if (const auto status = state_.statusText())
        parts << *status;
    return parts.join(QStringLiteral(" • "));
}

QString WatchOfflineTile::controlTooltip() const
{
    if (control_ != Control::menu)
        return {};
    return menu_->toolTip();
}

QWidget* WatchOfflineTile::trailingButton() const
{
    switch (control_) {
    case Control::cancel: return cancel_;
    case Control::menu: return menu_;
    case Control::spinner: return spinner_;
    case Control::none: return nullptr;
    }
    return nullptr;
}

// Empty unless the menu is the current control. Rows outside the queue act on the files on disk
// and keep "Удалить" even when its handler is empty; queue rows are listed only when they have a
// handler, so the list can be empty for them too.
QList<WatchOfflineTile::MenuRow> WatchOfflineTile::menuRows() const
{
    QList<MenuRow> rows;
    if (control_ != Control::menu)
        return rows;
    if (!state_.fromTask) {
        if (inputs_.episode && OfflineLibrary::canResume(*inputs_.episode))
            rows << MenuRow{QStringLiteral("Докачать"), inputs_.onRepair};
        rows << MenuRow{QStringLiteral("Удалить"), inputs_.onDelete};
        return rows;
    }
    if (inputs_.onRetry)
        rows << MenuRow{QStringLiteral("Докачать"), inputs_.onRetry};
    if (inputs_.onCancelDownload)
        rows << MenuRow{QStringLiteral("Удалить"), inputs_.onCancelDownload};
    return rows;
}

QMenu* WatchOfflineTile::openMenu()
{
    const QList<MenuRow> rows = menuRows();
    if (rows.isEmpty())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("watchOfflineTileMenu"));
    // popup() returns at once and the menu deletes itself when closed, so a caller must not keep
    // the returned pointer beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuRow& r : rows) {
        auto* action = new QWidgetAction(menu);
        // The icon is picked by comparing the label, so a new wording in menuRows() has to be
        // repeated here.
        const bool remove = r.label == QStringLiteral("Удалить");
        action->setDefaultWidget(new PopupItem(AppIcons::material(remove ? QStringLiteral("delete") : QStringLiteral("download")), r.label));
        action->setText(r.label);
        // A copy of the handler keeps it valid if setInputs() replaces the inputs while the menu
        // is open.
        const auto run = r.action;
        connect(action, &QAction::triggered, menu, [run] {
            if (run)
                run();
        });
        menu->addAction(action);
    }
    menu->popup(menu_->mapToGlobal(QPoint(0, menu_->height())));
    return menu;
}

void WatchOfflineTile::refresh()
{
    const MyTheme& theme = MyTheme::current();
    // A null episode is read as a default-constructed one, which spares null checks below. The
    // object must live to the end of the method because a reference may point to it.
    const DownloadedEpisode empty;
    const DownloadedEpisode& episode = inputs_.episode ? *inputs_.episode : empty;
    // Comes before subtitle() and the choice of the control, since both read state_.
    state_ = DownloadLifecycleState::from(inputs_.download.get(), episode, inputs_.isDeleting, inputs_.isRepairQueued,
                                          inputs_.isRepairing, inputs_.repairProgress);
    const bool filler = episode.metadata && episode.metadata->isFiller;
    const QString sub = subtitle();
    if (episode.number) {
        number_->setText(QString::number(*episode.number));
        number_->show();
        kind_->setText(kindText());
        kind_->show();
        title_->hide();
        filler_->setCompact(false);
        const double progress = OfflineLibrary::watchProgress(episode);
        static_cast<watch_offline_tile_detail::WatchBar*>(watchBar_)->setValue(progress);
        watchBar_->setVisible(progress > 0);
        // The separator leads over to the bar drawn beside the label: "1080p" at progress 0.4
        // becomes "1080p • " and then the bar, while at progress 0 it stays "1080p".
        subtitle_->setText(progress > 0 && !sub.isEmpty() ? sub + QStringLiteral(" • ") : sub);
    } else {
        number_->hide();
        kind_->hide();
        title_->setText(episode.name);
        title_->show();
        // A named row shares its width with the title, so the badge shrinks in a small window. The
        // size is read only here, so a later resize shows at the next refresh.
        filler_->setCompact(SizeExtensions::isSm(window() ? window()->size() : size()));
        watchBar_->hide();
        subtitle_->setText(sub);
    }
    filler_->setVisible(filler);
    subtitle_->setVisible(!subtitle_->text().isEmpty() || watchBar_->isVisible());
    static_cast<watch_offline_tile_detail::ProgressLayer*>(progressLayer_)->setValue(state_.progressValue());

    // The trailing control.
    using P = DownloadLifecyclePhase;
    const P phase = state_.phase;
    // The order of the tests matters. Deleting wins over all else, then a running or waiting
    // repair, whose cross cancels the repair. Rows outside the queue and failed queue rows get the
    // menu. What remains is a queue row that has not failed, and its cross cancels the download.
    if (phase == P::deleting) {
        control_ = Control::spinner;
    } else if (phase == P::repairing || phase == P::repairingQueued) {
        control_ = Control::cancel;
        cancel_->setOnPressed(inputs_.onCancelRepair);
    } else if (!state_.fromTask || phase == P::failed) {
        control_ = Control::menu;
        // A queue row gets into this branch only by having failed, so fromTask alone already marks
        // a problem here.
        const bool problem = state_.fromTask || phase == P::failed || phase == P::incomplete || phase == P::canceled
                             || phase == P::paused;
        menu_->setIcon(problem ? AppIcons::danger() : AppIcons::material(QStringLiteral("more-vert")));
        menu_->setColor(problem ? std::optional<QColor>(theme.errorColor) : std::nullopt);
        menu_->setToolTip(QString::fromUtf8(problem ? kProblemTooltip : kMenuTooltip));
    } else {
        control_ = Control::cancel;
        cancel_->setOnPressed(inputs_.onCancelDownload);
    }
    switch (control_) {
    case Control::spinner: trailingStack_->setCurrentIndex(0); break;
    case Control::cancel: trailingStack_->setCurrentIndex(1); break;
    case Control::menu: trailingStack_->setCurrentIndex(2); break;
    case Control::none: trailingStack_->setCurrentIndex(3); break;
    }
}

void WatchOfflineTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layer belongs to no layout, so it takes over the card's rectangle by hand at each
    // resize.
    progressLayer_->setGeometry(card_->geometry());
    progressLayer_->raise();
}

void WatchOfflineTile::tap()
{
    if (SharedPrefs::instance().offlineExternalPlayerByDefault())
        openExternal();
    else
        openInternal();
}

void WatchOfflineTile::longPress()
{
    // The reverse of tap(), with one exception: the built-in player opens only episodes with
    // metadata, so one without goes outside under either setting.
    if (!SharedPrefs::instance().offlineExternalPlayerByDefault())
        openExternal();
    else if (inputs_.episode && inputs_.episode->metadata)
        openInternal();
    else
        openExternal();
}

void WatchOfflineTile::openInternal()
{
    using P = DownloadLifecyclePhase;
    const P phase = state_.phase;
    // Busy phases come first, so no gesture can start playback or a second repair while the files
    // are being changed.
    if (phase == P::deleting || phase == P::repairing || phase == P::repairingQueued || !inputs_.episode)
        return;
    // A queue row never plays from here: a failed one retries if it has a handler, and other
    // phases ignore the gesture.
    if (state_.fromTask) {
        if (phase == P::failed && inputs_.onRetry)
            inputs_.onRetry();
        return;
    }
    if (!OfflineLibrary::isPlayable(*inputs_.episode)) {
        if (inputs_.onRepair)
            inputs_.onRepair();
        return;
    }
    if (inputs_.episode->metadata) {
        const QVariant args = QVariant::fromValue(OfflinePlayerArgs{inputs_.folder, inputs_.episode});
        spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/offlinePlayer"), args));
        return;
    }
    const DownloadedEpisode episode = *inputs_.episode;
    // The episode is passed as a parameter and not captured: the lambda object is a temporary that
    // is gone once the coroutine suspends, while parameters are kept in the coroutine's own frame.
    spawn([](DownloadedEpisode episode) -> QCoro::Task<void> {
        const ExternalOpener open = watch_offline_tile_detail::opener();
        const bool ok = open ? co_await open(episode) : false;
        if (!ok)
            GlobalNavigator::instance().showSnackBar(SnackBars::error(QString::fromUtf8(kExternalFailed)));
    }(episode));
}

void WatchOfflineTile::openExternal()
{
    if (!inputs_.episode || state_.phase == DownloadLifecyclePhase::deleting || state_.isBusy()
        || !OfflineLibrary::isPlayable(*inputs_.episode))
        return;
    QPointer<WatchOfflineTile> self = this;
    const DownloadedEpisode episode = *inputs_.episode;
    spawn([](QPointer<WatchOfflineTile> self, DownloadedEpisode episode) -> QCoro::Task<void> {
        const ExternalOpener open = watch_offline_tile_detail::opener();
        const bool ok = open ? co_await open(episode) : false;
        if (ok)
            co_return;
        // Without metadata openInternal() would only ask the same opener again, so the message is
        // shown at once.
        if (!episode.metadata) {
            GlobalNavigator::instance().showSnackBar(SnackBars::error(QString::fromUtf8(kExternalFailed)));
            co_return;
        }
        // The tile may be gone after the wait. If it lives, openInternal() tests its present state
        // again, which may have changed in the meantime.
        if (self)
            self->openInternal();
    }(self, episode));
}
