/*
 * Builds the player page's body: a column with the source name, a 16:9 player box and the episode
 * row, under an app bar with the back button and title. State flows one way: a change notice from
 * a provider calls refresh(), which derives the name, the box's content, the arrows and the title
 * afresh and ends in relayout(), which places the parts by hand. User actions go to the providers,
 * and the widgets follow when those notify. Providers are tested for null before use, since the
 * page can be built without them. The small widgets in the detail namespace paint themselves from
 * the current theme.
 */
#include "anime_description_page/widgets/player/mobile_player_body.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/widgets/description_layout.h"
#include "anime_description_page/widgets/player/player_section.h"
#include "anime_description_page/widgets/player/video_player_widget.h"
#include "components/app_back_button.h"
#include "components/buttons/soft_button.h"
#include "components/fitted_text.h"
#include "components/icons/app_icon.h"
#include "utils/async.h"
#include "utils/my_theme.h"

namespace mobile_player_body_detail {

// The player's box: its height follows the page's width (16:9), set by the body's layout pass.
class AspectBox : public QWidget {
public:
    using QWidget::QWidget;
    // Whole pixels, rounded down: a width of 390 gives 3510 / 16 = 219.
    static int heightFor(int width) { return width * 9 / 16; }
};

// The source row's icon: a folder with the dub icon over it for local files, else the dub icon.
class SourceIcon : public QWidget {
public:
    explicit SourceIcon(QWidget* parent) : QWidget(parent) {}
    bool localFile = false;
    // Depends on localFile, so whoever flips that flag must also set the fixed size again, as
    // refresh() does.
    QSize sizeHint() const override
    {
        return localFile ? QSize(MobilePlayerBody::kFolderIcon, MobilePlayerBody::kFolderIcon)
                         : QSize(MobilePlayerBody::kDubIconBox, MobilePlayerBody::kDubIconBox);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MyTheme& theme = MyTheme::current();
        QPainter p(this);
        const QColor text = theme.bodyTextStyle.color;
        if (localFile) {
            AppIcons::paint(p, QRectF(0, 0, MobilePlayerBody::kFolderIcon, MobilePlayerBody::kFolderIcon), AppIcons::folder(), text);
            // Painted in the page's background colour, so the mark looks cut out of the folder,
            // which has to be drawn first.
            PlayerHeaderGlyphs::paintDub(p,
                                         QRectF(MobilePlayerBody::kFolderDubLeft, MobilePlayerBody::kFolderDubTop,
                                                MobilePlayerBody::kFolderDubIcon, MobilePlayerBody::kFolderDubIcon),
                                         theme.backgroundColor);
        } else {
            PlayerHeaderGlyphs::paintDub(p, QRectF(rect()), text);
        }
    }
};

// One line of text that cross-fades when it changes; an empty line keeps the given height.
class FadingName : public QWidget {
public:
    FadingName(int fadeMs, int emptyHeight, QWidget* parent)
        : QWidget(parent), emptyHeight_(emptyHeight), fade_(new QVariantAnimation(this))
    {
        fade_->setDuration(fadeMs);
        fade_->setStartValue(0.0);
        fade_->setEndValue(1.0);
        // The animation only triggers repaints; paintEvent reads the current value itself.
        connect(fade_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setText(const QString& text)
    {
        // refresh() passes the name on every provider notice, so an unchanged text must not
        // restart the fade.
        if (text == text_)
            return;
        // A change in the middle of a fade starts again from the last target text, at full
        // strength; the text that was still fading out is dropped.
        old_ = text_;
        text_ = text;
        fade_->stop();
        if (isVisible()) // the first text of a new page shows at once
            fade_->start();
        updateGeometry();
        update();
    }
    QString text() const { return text_; }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        // Independent of the text, so the row keeps its height when the name comes or goes.
        return {100, std::max(emptyHeight_, int(std::ceil(fm.height())))};
    }
    // No minimum width: a long name is elided in paintEvent instead of pushing the row wider than
    // the page.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const MyTheme& theme = MyTheme::current();
        const QFont f = theme.bodyTextStyle.withWeight(500).font();
        p.setFont(f);
        p.setPen(theme.bodyTextStyle.color);
        const QFontMetricsF fm(f);
        // A stopped animation counts as finished, so only the new text is drawn. At t = 0.25 the
        // old text has opacity 0.75 and the new one 0.25.
        const double t = fade_->state() == QAbstractAnimation::Running ? fade_->currentValue().toDouble() : 1.0;
        if (t < 1.0 && !old_.isEmpty()) {
            p.setOpacity(1.0 - t);
            p.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(old_, Qt::ElideRight, width()));
        }
        p.setOpacity(t);
        p.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(text_, Qt::ElideRight, width()));
    }
    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        // The colour is looked up while painting, so a repaint is enough to pick up a new theme.
        if (e->type() == QEvent::PaletteChange)
            update();
    }

private:
    int emptyHeight_;
    QString text_;
    QString old_;
    QVariantAnimation* fade_;
};

// The title's name in the app bar: up to two lines, sized between 14 and 24, "Nunito" 600, line
// height 1.3, with a soft black shadow on dark themes.
class FittedTitle : public QWidget {
public:
    using QWidget::QWidget;
    void setText(const QString& text)
    {
        if (text == text_)
            return;
        text_ = text;
        updateGeometry();
        update();
    }
    QString text() const { return text_; }
    static ThemeTextStyle style()
    {
        ThemeTextStyle s = MyTheme::current().bodyTextStyle.withSize(MobilePlayerBody::kTitleMaxPx).withWeight(600);
        s.family = QStringLiteral("Nunito");
        return s;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        // Uses the same fit as paintEvent. The two must keep the same style, line limit and
        // minimum size, or the painted lines would not fit the height that relayout() reserves.
        const FittedTextLayout l = FittedText::fit(text_, style(), w, 2, MobilePlayerBody::kTitleMinPx);
        // An empty title still counts as one line, so the bar does not collapse. One line at 24 px
        // needs 24 * 1.3 = 31.2, so 32 px; two lines need 62.4, so 63 px.
        return int(std::ceil(std::max<qsizetype>(1, l.lines.size()) * l.fontSize * MobilePlayerBody::kTitleLineHeight));
    }
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const FittedTextLayout l = FittedText::fit(text_, style(), width(), 2, MobilePlayerBody::kTitleMinPx);
        ThemeTextStyle s = style().withSize(l.fontSize);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(s.font());
        const double line = l.fontSize * MobilePlayerBody::kTitleLineHeight;
        // Centres the block of lines when the widget is taller than the text.
        const double top = (height() - line * l.lines.size()) / 2;
        const bool shadow = !MyTheme::current().isLight;
        for (qsizetype i = 0; i < l.lines.size(); ++i) {
            const QRectF r(0, top + i * line, width(), line);
            if (shadow) {
                p.setPen(QColor(0, 0, 0, 160));
                // The shadow goes under the text, so it is drawn first, shifted down by less than
                // a pixel.
                p.drawText(r.translated(0, 0.8), Qt::AlignCenter, l.lines.at(i));
            }
            p.setPen(s.color);
            p.drawText(r, Qt::AlignCenter, l.lines.at(i));
        }
    }

private:
    QString text_;
};

// "Эпизоды отсутствуют" on black with a retry icon in the middle and the player's error text.
class NoEpisodesView : public QWidget {
public:
    NoEpisodesView(QPointer<VideoPlayerProvider> player, std::function<void()> onRetry, QWidget* parent)
        : QWidget(parent), player_(std::move(player)), onRetry_(std::move(onRetry))
    {
        setObjectName(QStringLiteral("noEpisodesView"));
    }
    // Shared by painting and hit testing, so the clickable square is exactly the one the icon is
    // drawn in.
    QRect retryRect() const
    {
        const QPoint c = rect().center();
        const int h = MobilePlayerBody::kRetryIcon / 2;
        return QRect(c.x() - h, c.y() - h, MobilePlayerBody::kRetryIcon, MobilePlayerBody::kRetryIcon);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MyTheme& theme = MyTheme::current();
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        QColor icon = theme.foregroundColor;
        icon.setAlphaF(float(MobilePlayerBody::kRetryAlpha));
        AppIcons::paint(p, QRectF(retryRect()), AppIcons::refreshRounded(), icon);
        const double cy = rect().center().y();
        p.setFont(theme.bodyTextStyle.font());
        p.setPen(Qt::white);
        const QFontMetricsF fm(p.font());
        // The offset runs from the view's centre to the middle of the text line, hence the half
        // line height taken off.
        p.drawText(QRectF(0, cy + MobilePlayerBody::kNoEpisodesTextOffset - fm.height() / 2, width(), fm.height()),
                   Qt::AlignCenter, QString::fromUtf8(MobilePlayerBody::kNoEpisodes));
        // Read from the player at paint time and not stored here, so a new error shows only after
        // a repaint, which refresh() asks for.
        if (player_ && !player_->errorText.isEmpty()) {
            p.setFont(theme.bodyTextStyle.withSize(MobilePlayerBody::kErrorTextPx).font());
            const QFontMetricsF em(p.font());
            p.drawText(QRectF(8, cy + MobilePlayerBody::kErrorTextOffset - em.height() / 2, width() - 16, em.height()),
                       Qt::AlignCenter, em.elidedText(player_->errorText, Qt::ElideRight, width() - 16));
        }
    }
    // A press off the icon is refused, so Qt passes it on to the parent widgets.
    void mousePressEvent(QMouseEvent* e) override { e->setAccepted(retryRect().contains(e->position().toPoint())); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        e->accept();
        // The release must also be on the icon, so dragging off it before letting go cancels the
        // retry.
        if (retryRect().contains(e->position().toPoint()) && onRetry_) {
            // Called through a copy: if the callback destroys this view, the function being run
            // must not go with it.
            const auto retry = onRetry_;
            retry();
        }
    }

private:
    QPointer<VideoPlayerProvider> player_;
    std::function<void()> onRetry_;
};

// A free function that takes its arguments by value: the coroutine keeps its own guarded pointers
// across the awaits and never touches the page, which may close meanwhile.
QCoro::Task<void> reinitialise(QPointer<DubsProvider> dubs, QPointer<VideoPlayerProvider> player, AnimePtr anime)
{
    if (!dubs)
        co_return;
    const AnimeEpisodePtr episode = co_await dubs->init(anime);
    // The player is tested only now because it can disappear while the episodes load. Without an
    // episode there is nothing to start, so the controller is left alone.
    if (episode && player)
        co_await player->initializeController();
}

QWidget* blackBox(QWidget* parent)
{
    auto* w = new QWidget(parent);
    // A plain child widget paints no background of its own; without this the palette colour below
    // would have no effect.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::black);
    w->setPalette(pal);
    return w;
}

} // namespace mobile_player_body_detail

using namespace mobile_player_body_detail;

// ---- PlayerArrowButton ----------------------------------------------------------------------------

PlayerArrowButton::PlayerArrowButton(bool forward, QWidget* parent) : QAbstractButton(parent), forward_(forward)
{
    setObjectName(forward ? QStringLiteral("nextEpisodeButton") : QStringLiteral("previousEpisodeButton"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
}

void PlayerArrowButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor c = MyTheme::current().bodyTextStyle.color;
    if (!isEnabled())
        c.setAlphaF(float(kDisabledAlpha));
    // The button paints itself completely, so keyboard focus has to be shown here: a faint disc
    // under the arrow, inset by 2 px.
    if (hasFocus()) {
        QColor f = c;
        f.setAlphaF(0.12f);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(f);
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    const QRectF box((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    PlayerHeaderGlyphs::paintArrow(p, box, c, forward_);
}

// ---- MobilePlayerBody -----------------------------------------------------------------------------

MobilePlayerBody::PlayerContent MobilePlayerBody::playerContentFor(const DubsProvider& dubs, const Anime* anime)
{
    // The order of these tests decides the result. Loading counts as video, so the player view is
    // already in place while an episode is fetched, even with an empty episode list.
    if (dubs.currentEpisode || dubs.trailer || dubs.isLoading || dubs.isEpisodesLoading)
        return PlayerContent::video;
    // Something can be played but nothing is chosen yet: plain black, not the message that
    // episodes are missing.
    if (!dubs.episodes.isEmpty() || (anime && anime->hasTrailers()))
        return PlayerContent::black;
    // An empty list means "no episodes" only once initialisation is done; before that the message
    // would flash on each newly opened title.
    if (dubs.isInitialized)
        return PlayerContent::noEpisodes;
    return PlayerContent::black;
}

MobilePlayerBody::MobilePlayerBody(PlayerPageHolders holders, Options options, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), options_(std::move(options))
{
    setObjectName(QStringLiteral("mobilePlayerBody"));
    // Lowest layer: the title picture behind fades into the page colour.
    overlay_ = new StaticBackgroundOverlay(this);

    // Content column, centred vertically.
    column_ = new QWidget(this);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Paired with the stretch added last: the two share the spare height equally, which centres
    // the rows in the column.
    column->addStretch(1);

    auto* source = new QWidget(column_);
    auto* sourceRow = new QHBoxLayout(source);
    sourceRow->setContentsMargins(kSourcePadding, kSourcePadding, kSourcePadding, kSourcePadding);
    sourceRow->setSpacing(kSourceGap);
    auto* icon = new SourceIcon(source);
    sourceIcon_ = icon;
    sourceRow->addWidget(icon, 0, Qt::AlignVCenter);
    auto* name = new FadingName(kNameFadeMs, kEmptyNameHeight, source);
    name->setObjectName(QStringLiteral("sourceName"));
    sourceName_ = name;
    sourceRow->addWidget(name, 1, Qt::AlignVCenter);
    column->addWidget(source);
    sourceRow_ = source;

    auto* area = new AspectBox(column_);
    area->setObjectName(QStringLiteral("playerArea"));
    area->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    playerArea_ = area;
    playerStack_ = new QStackedLayout(area);
    black_ = blackBox(area);
    black_->setObjectName(QStringLiteral("playerBlackBox"));
    // The first widget in a stacked layout becomes the current one, so the box is black until
    // refresh() chooses.
    playerStack_->addWidget(black_);
    // The callbacks below are plain functions and not signal connections, so Qt does not cut them
    // off when the page dies; the guarded pointer does that job.
    QPointer<MobilePlayerBody> self(this);
    noEpisodes_ = new NoEpisodesView(holders_.player, [self] {
        if (self)
            self->retry();
    }, area);
    playerStack_->addWidget(noEpisodes_);
    column->addWidget(area, 0, Qt::AlignHCenter);

    episodeRow_ = new QWidget(column_);
    episodeRow_->setObjectName(QStringLiteral("episodeRow"));
    episodeLayout_ = new QHBoxLayout(episodeRow_);
    episodeLayout_->setSpacing(0);
    previous_ = new PlayerArrowButton(false, episodeRow_);
    next_ = new PlayerArrowButton(true, episodeRow_);
    dropdown_ = new PlayerEpisodeDropdown(holders_, episodeRow_);
    dropdown_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    episodeLayout_->addWidget(previous_);
    episodeLayout_->addWidget(dropdown_, 1);
    episodeLayout_->addWidget(next_);
    connect(previous_, &QAbstractButton::clicked, this, [this] { moveEpisode(false); });
    connect(next_, &QAbstractButton::clicked, this, [this] { moveEpisode(true); });
    dropdown_->onSelected = [self](qsizetype index, AnimeEpisodePtr episode) {
        if (self)
            self->chooseEpisode(index, std::move(episode));
    };
    // Without an action none of these widgets is made, so actionGap_ has to be tested before use,
    // as relayout() does.
    if (options_.onAction) {
        actionGap_ = new QWidget(episodeRow_);
        actionGap_->setFixedWidth(kActionGap);
        episodeLayout_->addWidget(actionGap_);
        auto* iconWidget = new AppIcon(options_.actionIcon, 24);
        // The button keeps its own copy, so its callback does not reach back into the page.
        const auto onAction = options_.onAction;
        action_ = new SoftButton(iconWidget, [onAction] { onAction(); }, episodeRow_);
        action_->setObjectName(QStringLiteral("playerBodyAction"));
        action_->setPadding(QMargins(kActionPadding, kActionPadding, kActionPadding, kActionPadding));
        action_->setToolTip(options_.actionTooltip);
        episodeLayout_->addWidget(action_);
        episodeLayout_->addSpacing(kActionAfter);
    }
    column->addWidget(episodeRow_);
    trailerSpace_ = new QWidget(column_);
    trailerSpace_->setFixedHeight(kTrailerSpace);
    column->addWidget(trailerSpace_);
    column->addStretch(1);

    // App bar over the top.
    appBar_ = new QWidget(this);
    appBar_->setObjectName(QStringLiteral("playerBodyAppBar"));
    back_ = new AppBackButton(appBar_, [self] {
        if (self)
            self->goBack();
    });
    title_ = new FittedTitle(appBar_);
    title_->setObjectName(QStringLiteral("playerBodyTitle"));

    // One slot serves all four sources. An absent provider is a null pointer here, for which
    // qobject_cast gives null, so it is skipped.
    for (QObject* h : {static_cast<QObject*>(holders_.player.data()), static_cast<QObject*>(holders_.ui.data()),
                       static_cast<QObject*>(holders_.dubs.data()), static_cast<QObject*>(holders_.anime.data())}) {
        if (auto* n = qobject_cast<ChangeNotifier*>(h))
            connect(n, &ChangeNotifier::changed, this, [this] { refresh(); });
    }
    // Has to come last: refresh() and relayout() use the child widgets created above without
    // testing them for null.
    refresh();
}

MobilePlayerBody::~MobilePlayerBody() = default;

QString MobilePlayerBody::titleText() const
{
    // The cast is valid because the constructor makes title_ as a FittedTitle; replacing that
    // widget means changing each such cast.
    return static_cast<FittedTitle*>(title_)->text();
}

// Chooses between a full-width player centred on the page and a smaller one under the app bar.
// With a bar of 60 and rows of 100, a 400x800 page needs 100 + 225 = 325, leaving 237 above, so
// the box is 400x225. An 800x500 page would need 550, so the column starts under the bar and the
// box gets 500 - 60 - 100 = 340 in height and 604 in width.
MobilePlayerBody::PlayerBox MobilePlayerBody::playerBoxFor(QSize page, int barHeight, int rowsHeight)
{
    PlayerBox box;
    const int full = AspectBox::heightFor(page.width());
    const int needed = rowsHeight + full;
    if ((page.height() - needed) / 2 >= barHeight) {
        box.size = QSize(page.width(), full);
        return box;
    }
    box.columnTop = true;
    // The lower bound covers a page shorter than the bar and rows together, which gives an empty
    // box. The upper bound keeps the player within the page's width: at 400x420, with the same bar
    // and rows, 260 is free but 225 is used.
    const int height = std::clamp(page.height() - barHeight - rowsHeight, 0, full);
    box.size = QSize(std::min(page.width(), height * 16 / 9), height);
    return box;
}

bool MobilePlayerBody::showsEpisodeRow() const
{
    // A trailer has no neighbours to step to, so its page gets the spacer in place of the row.
    // Without a dubs provider the row stays, with both arrows disabled.
    return !(holders_.dubs && holders_.dubs->trailer);
}

// Derives everything from the providers and keeps no history, so it may run at any time and any
// number of times.
void MobilePlayerBody::refresh()
{
    DubsProvider* dubs = holders_.dubs;
    const Anime* anime = holders_.anime ? holders_.anime->anime.get() : nullptr;

    QString name;
    // A chosen studio wins over a trailer; with neither, the name is empty and the row keeps its
    // height.
    if (dubs && dubs->currentStudio)
        name = dubs->currentStudio->studioName;
    else if (dubs && dubs->trailer)
        name = dubs->trailer->name.value_or(QString());
    name_ = name;
    static_cast<FadingName*>(sourceName_)->setText(name);
    auto* icon = static_cast<SourceIcon*>(sourceIcon_);
    const bool local = dubs && dubs->playerType == PlayerType::localFile;
    if (icon->localFile != local) {
        icon->localFile = local;
        icon->setFixedSize(icon->sizeHint());
    } else if (icon->size() != icon->sizeHint()) {
        // Gives the icon its first fixed size: localFile starts as false, so for a source that is
        // not local the branch above never runs.
        icon->setFixedSize(icon->sizeHint());
    }

    content_ = dubs ? playerContentFor(*dubs, anime) : PlayerContent::black;
    if (content_ == PlayerContent::video) {
        // Created on first need and then kept in the stack, so switching to black or to the
        // message hides the player view without destroying it.
        if (!video_) {
            video_ = new VideoPlayerWidget(holders_, false, playerArea_);
            video_->setProperty("heroTag", QString::fromLatin1(kHeroTag));
            playerStack_->addWidget(video_);
        }
        playerStack_->setCurrentWidget(video_);
    } else if (content_ == PlayerContent::noEpisodes) {
        playerStack_->setCurrentWidget(noEpisodes_);
        // The view may already be the current one while the error text has changed, so it needs
        // its own repaint.
        noEpisodes_->update();
    } else {
        playerStack_->setCurrentWidget(black_);
    }

    const bool row = showsEpisodeRow();
    episodeRow_->setVisible(row);
    trailerSpace_->setVisible(!row);
    previous_->setEnabled(dubs && dubs->canMoveBackward());
    next_->setEnabled(dubs && dubs->canMoveForward());

    static_cast<FittedTitle*>(title_)->setText(anime ? anime->getName() : QString());
    // Title length and row choice both affect the heights, so the layout has to follow each
    // refresh.
    relayout();
}

void MobilePlayerBody::relayout()
{
    const bool narrow = width() < kNarrowWidth;
    // Comes before the measuring below, because the row's size hint includes its top margin.
    episodeLayout_->setContentsMargins(narrow ? 0 : kEpisodeRowSide, kEpisodeRowTop, kEpisodeRowSide, 0);
    if (actionGap_)
        actionGap_->setFixedWidth(narrow ? 0 : kActionGap);
    overlay_->setGeometry(rect());
    // The side margin is taken off both ends, so the title is centred on the page and not on the
    // space beside the back button.
    const int titleWidth = std::max(0, width() - 2 * kTitleSide);
    const int titleHeight = title_->heightForWidth(titleWidth);
    // The bar grows with a two-line title but never gets lower than the back button.
    const int barHeight = std::max(back_->sizeHint().height(), kTitleTop + titleHeight + kTitleBottom);
    // The column is centred on the page while it clears the app bar; on a window too low for a
    // player the page's width, the player keeps 16:9 at the height left between the rows, so the
    // episode row never lies over the player's controls.
    const QWidget* below = showsEpisodeRow() ? episodeRow_ : trailerSpace_;
    const int rows = sourceRow_->sizeHint().height() + below->sizeHint().height();
    const PlayerBox box = playerBoxFor(size(), barHeight, rows);
    playerArea_->setFixedSize(box.size);
    // A centred column covers the whole page, including the area behind the bar, and its stretches
    // do the centring. Otherwise it starts at the bar's lower edge; the max keeps the height from
    // going negative on a very low window.
    column_->setGeometry(box.columnTop ? QRect(0, barHeight, width(), std::max(0, height() - barHeight)) : rect());
    appBar_->setGeometry(0, 0, width(), barHeight);
    back_->setGeometry(0, (barHeight - back_->sizeHint().height()) / 2, back_->sizeHint().width(), back_->sizeHint().height());
    title_->setGeometry(kTitleSide, kTitleTop, titleWidth, titleHeight);
    appBar_->raise();
}

void MobilePlayerBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void MobilePlayerBody::mousePressEvent(QMouseEvent* event)
{
    // Assigned on every press, so pressing another button cancels a left press that is still
    // pending.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void MobilePlayerBody::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Only a release that follows a left press on the page itself closes the open overlay.
    if (!pressed_)
        return;
    pressed_ = false;
    if (holders_.ui)
        holders_.ui->closeActiveOverlay(true);
}

void MobilePlayerBody::goBack()
{
    if (options_.onBack) {
        // Copied for the same reason as the retry callback: going back may destroy this page while
        // the function runs.
        const auto onBack = options_.onBack;
        onBack();
        return;
    }
    // Taken into local guarded pointers before anything is reset: the notices sent on the way
    // could remove this page, and holders_ with it.
    QPointer<PlayerInterfaceProvider> ui = holders_.ui;
    QPointer<DubsProvider> dubs = holders_.dubs;
    // Started but not awaited, so leaving does not wait for the players to shut down.
    if (holders_.player)
        spawn(holders_.player->disposePlayers());
    if (dubs)
        dubs->resetDub();
    if (ui)
        ui->toggleLock(false);
}

void MobilePlayerBody::moveEpisode(bool forward)
{
    // Uses the dropdown's own operation, so the arrows and the list change episodes in the same
    // way.
    PlayerEpisodeDropdown::moveEpisode(holders_, forward);
}

// The index goes unused: the episode object alone identifies the choice.
void MobilePlayerBody::chooseEpisode(qsizetype, AnimeEpisodePtr episode)
{
    PlayerEpisodeDropdown::chooseEpisode(holders_, episode);
}

void MobilePlayerBody::retry()
{
    AnimePtr anime = holders_.anime ? holders_.anime->anime : nullptr;
    // Runs detached from the page, so a retry goes on if the page closes meanwhile.
    spawn(reinitialise(holders_.dubs, holders_.player, anime));
}
