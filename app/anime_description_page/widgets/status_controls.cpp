/*
 * Lets the user put a title into a list state or give it a mark, through a four-column card for
 * large windows and a floating dial for smaller ones. Both look up the AnimeProvider from their
 * own place in the widget tree, start changes on it with spawn() and redraw in refresh() when it
 * reports a change. A mark travels from the slider into value_, is judged by onMarkReleased() and
 * is carried out by applyMark(). Whether the mark controls are open is kept apart from the title's
 * state: the card uses panelOpen_, the dial a StatusDialFlag it is given.
 */
#include "anime_description_page/widgets/status_controls.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/screens/title_page_scope.h"
#include "anime_description_page/services/title_page_services.h"
#include "anime_description_page/widgets/description_sections.h"
#include "anime_description_page/widgets/title_tabs.h"
#include "components/animation/kit_animation.h"
#include "components/pager/tab_controller.h"
#include "components/authorized.h"
#include "components/icons/app_icons.h"
#include "components/kit_circular_progress.h"
#include "components/custom_speed_dial/mark_slider.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"
#include "utils/user_anime_state.h"

namespace status_controls_detail {

bool signedIn()
{
    return Authorized::session().signedIn();
}

void guestSnack()
{
    TitlePageServices::instance().showSnackBar(TitlePageServices::SnackBar::onlyForAuthorized);
}

// Starts the change and returns without waiting for it; the widgets learn the outcome through the
// provider's changed signal. Giving a mark also moves the title to the completed state, and taking
// the mark away removes the state as a whole, not just the rating.
void applyMark(const std::shared_ptr<AnimeProvider>& h, int mark)
{
    if (!h)
        return;
    switch (StatusControls::onMarkReleased(mark, h->anime->userRating)) {
    case StatusControls::MarkRelease::setCompleted:
        spawn(h->setStatus(UserAnimeState::completed, qint64(mark)));
        break;
    case StatusControls::MarkRelease::removeStatus:
        spawn(h->removeStatus());
        break;
    case StatusControls::MarkRelease::nothing:
        break;
    }
}

// A list-state action drawn by us: on the card a raised tile filled with the state's colour, its
// icon (36, white) above its label (white, 14, weight 600); in the dial a label pill beside a round
// icon button, both in the state's colour.
class StateActionButton : public QPushButton {
public:
    enum class Shape { tile, dialChild, dialMain };
    static constexpr qreal kTileIconSize = 36;
    static constexpr qreal kDialIconSize = 24;
    static constexpr qreal kDialButtonSize = 44;
    static constexpr qreal kMainSize = 56;

    StateActionButton(Shape shape, QWidget* parent) : QPushButton(parent), shape_(shape)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        if (shape_ == Shape::dialMain)
            setFixedSize(int(kMainSize), int(kMainSize));
    }
    void setLook(const AppIconData& icon, std::optional<QColor> fill)
    {
        icon_ = icon;
        fill_ = fill;
        update();
    }
    // Dimming only weakens the fill. The button stays enabled, so a guest's tap still arrives and
    // can be answered with a message.
    void setDimmed(bool dimmed)
    {
        dimmed_ = dimmed;
        update();
    }
    QSize sizeHint() const override
    {
        switch (shape_) {
        case Shape::tile:
            return {90, 85};
        case Shape::dialMain:
            return {int(kMainSize), int(kMainSize)};
        case Shape::dialChild:
            break;
        }
        const QFontMetricsF fm(labelFont());
        // From left to right: the label with 24 of pill padding, a gap of 12 and the round button.
        // A label 60 wide gives 60 + 24 + 12 + 44 = 140. The 4 extra in height leave 2 above the
        // button and 2 below it for its shadow. paintEvent() uses the same numbers, so change them
        // together.
        return {int(std::ceil(fm.horizontalAdvance(text()))) + 24 + 12 + int(kDialButtonSize), int(kDialButtonSize) + 4};
    }
    // Tiles may shrink to 40 wide so that four fit into a narrow card; the dial shapes keep their
    // full size.
    QSize minimumSizeHint() const override { return shape_ == Shape::tile ? QSize(40, 85) : sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MyTheme& t = MyTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = fill_.value_or(t.buttonColor);
        // Being dimmed and being disabled fade the fill alike, but only being disabled also fades
        // the icon and the tile's label.
        if (dimmed_ || !isEnabled())
            fill = KitColors::withOpacity(fill, 0.4);
        const QColor ink = KitColors::withOpacity(Qt::white, isEnabled() ? 1.0 : 0.6);
        const double press = isDown() ? 0.16 : underMouse() ? 0.08 : 0.0;
        if (shape_ == Shape::tile) {
            // The inset of 6 separates neighbouring tiles and leaves room for the shadow, which
            // falls 2 below the body.
            const QRectF r = QRectF(rect()).adjusted(6, 6, -6, -6);
            paintRaised(p, r, t.borderRadius, fill, press);
            const QFont f = labelFont();
            const qreal labelH = QFontMetricsF(f).height();
            // Icon and label are centred as one block, so the top depends on the label's height:
            // with a label 17 high the block is 53 and starts 26.5 above the centre.
            const qreal top = r.center().y() - (kTileIconSize + labelH) / 2;
            AppIcons::paint(p, QRectF(r.center().x() - kTileIconSize / 2, top, kTileIconSize, kTileIconSize), icon_, ink);
            p.setFont(f);
            p.setPen(ink);
            p.drawText(QRectF(r.left(), top + kTileIconSize, r.width(), labelH), Qt::AlignCenter, text());
            return;
        }
        if (shape_ == Shape::dialMain) {
            // The bottom gives up 3 instead of 1 so the shadow stays inside the fixed square.
            const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -3);
            paintRaised(p, r, r.height() / 2, fill_.value_or(t.accentColor), press);
            const qreal side = 26;
            AppIcons::paint(p, QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side), icon_,
                            t.backgroundColor);
            return;
        }
        const QFont f = labelFont();
        const qreal textW = QFontMetricsF(f).horizontalAdvance(text());
        // The child is laid out from its right edge: the round button sits at the far right and
        // the pill grows leftwards with its text. Right-aligned children of different label
        // lengths therefore keep their round buttons in one column.
        const QRectF button(width() - kDialButtonSize, (height() - kDialButtonSize) / 2, kDialButtonSize, kDialButtonSize);
        const QRectF pill(button.left() - 12 - textW - 24, button.center().y() - 16, textW + 24, 32);
        paintRaised(p, pill, 6, fill, press);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, text());
        paintRaised(p, button, kDialButtonSize / 2, fill, press);
        const QRectF icon(button.center().x() - kDialIconSize / 2, button.center().y() - kDialIconSize / 2, kDialIconSize,
                          kDialIconSize);
        AppIcons::paint(p, icon, icon_, ink);
    }

private:
    QFont labelFont() const
    {
        return MyTheme::current().bodyTextStyle.withSize(shape_ == Shape::tile ? 14 : 18).withWeight(600).font();
    }
    // The press highlight is a white veil over the finished body, so it works with whatever fill
    // colour the state has.
    static void paintRaised(QPainter& p, const QRectF& r, qreal radius, const QColor& fill, double press)
    {
        QPainterPath shadow;
        shadow.addRoundedRect(r.translated(0, 2), radius, radius);
        p.fillPath(shadow, QColor(0, 0, 0, 60));
        QPainterPath body;
        body.addRoundedRect(r, radius, radius);
        p.fillPath(body, fill);
        if (press > 0)
            p.fillPath(body, KitColors::withOpacity(Qt::white, press));
    }

    Shape shape_;
    AppIconData icon_;
    std::optional<QColor> fill_;
    bool dimmed_ = false;
};

} // namespace status_controls_detail

using namespace status_controls_detail;

namespace StatusControls {

// Mark 0 means no mark. Releasing at 7 gives setCompleted whatever the old rating was; releasing
// at 0 gives removeStatus when the old rating was 7, and nothing when it was 0 or absent. A caller
// that gets nothing should leave its slider open, as both sliders here do.
MarkRelease onMarkReleased(int mark, std::optional<qint64> userRating)
{
    if (mark != 0)
        return MarkRelease::setCompleted;
    if (userRating.value_or(0) != 0)
        return MarkRelease::removeStatus;
    return MarkRelease::nothing;
}

// Large windows never show the dial, as the status card is visible there. Medium ones show it on
// every tab, and smaller ones only on the description tab.
bool dialVisible(qreal windowWidth, int tabIndex)
{
    if (SizeExtensions::isLg(windowWidth))
        return false;
    if (SizeExtensions::isMd(windowWidth))
        return true;
    return tabIndex == TitleTabs::kDescriptionTab;
}

} // namespace StatusControls

// ---- state label --------------------------------------------------------------------------------

AnimeStateLabel::AnimeStateLabel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("animeStateLabel"));
}

// A title without a state hides the label altogether, and sizeHint() then reports an empty size.
void AnimeStateLabel::setState(std::optional<UserAnimeState> state, std::optional<qint64> rating)
{
    state_ = state;
    rating_ = rating;
    setVisible(state_.has_value());
    updateGeometry();
    update();
}

// With a null painter this only measures and returns the width, and box is not used. sizeHint()
// and the painting share this one calculation, so the pill always matches its content. The star
// and the mark belong to the completed state only, and a completed title without a rating shows 0.
qreal AnimeStateLabel::paintContent(QPainter* p, const QRectF& box, UserAnimeState state, std::optional<qint64> rating,
                                    qreal labelSize)
{
    const QFont label = MyTheme::current().bodyTextStyle.withSize(labelSize).withWeight(600).font();
    const QFont mark = MyTheme::current().bodyTextStyle.withSize(kStarSize).withWeight(700).font();
    const QString text = stateString(state).toUpper();
    const bool completed = state == UserAnimeState::completed;
    const QString markText = QString::number(rating.value_or(0));
    const qreal labelW = QFontMetricsF(label).horizontalAdvance(text);
    const qreal markW = completed ? kMarkGap + kStarSize + 2 + QFontMetricsF(mark).horizontalAdvance(markText) : 0;
    if (!p)
        return labelW + markW;
    // The text and the optional star and mark are centred together, so x starts half of their
    // joint width left of the middle.
    qreal x = box.center().x() - (labelW + markW) / 2;
    p->save();
    p->setPen(Qt::white);
    p->setFont(label);
    p->drawText(QRectF(x, box.top(), labelW + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    if (completed) {
        x += labelW + kMarkGap;
        AppIcons::paint(*p, QRectF(x, box.center().y() - kStarSize / 2, kStarSize, kStarSize), AppIcons::star(), Qt::white);
        x += kStarSize + 2;
        p->setFont(mark);
        p->drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft, markText);
    }
    p->restore();
    return labelW + markW;
}

QSize AnimeStateLabel::sizeHint() const
{
    if (!state_)
        return {0, 0};
    // The 16 added to the width leaves 8 on each side of the centred content.
    return {int(std::ceil(paintContent(nullptr, {}, *state_, rating_, 16))) + 16, 32};
}

void AnimeStateLabel::paintEvent(QPaintEvent*)
{
    if (!state_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(pill, stateColor(*state_));
    paintContent(&p, QRectF(rect()), *state_, rating_, 16);
}

// ---- status card --------------------------------------------------------------------------------

AnimeStatusCard::AnimeStatusCard(AnimePtr anime, QWidget* parent) : QWidget(parent), anime_(std::move(anime))
{
    setObjectName(QStringLiteral("animeStatusCard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(new DescriptionShareButton(this));
    top->addWidget(new DescriptionFavoriteButton(this));
    auto* topHost = new QWidget(this);
    topHost->setLayout(top);
    topHost->setFixedHeight(100);
    col->addWidget(topHost);
    auto* headerRow = new QHBoxLayout;
    header_ = new QLabel(this);
    header_->setTextFormat(Qt::PlainText);
    header_->setFixedHeight(60);
    headerRow->addWidget(header_);
    stateLabel_ = new AnimeStateLabel(this);
    headerRow->addWidget(stateLabel_, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    col->addLayout(headerRow);
    progress_ = new QWidget(this);
    progress_->setFixedHeight(4);
    progress_->setObjectName(QStringLiteral("statusProgress"));
    col->addWidget(progress_);
    auto* gridHost = new QWidget(this);
    auto* grid = new QGridLayout(gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        buttons_[i] = new StateActionButton(StateActionButton::Shape::tile, gridHost);
        buttons_[i]->setMinimumHeight(85);
        grid->addWidget(buttons_[i], 0, i);
        connect(buttons_[i], &QPushButton::clicked, this, [this, i] { tapColumn(i); });
    }
    panel_ = new QWidget(gridHost);
    panel_->setObjectName(QStringLiteral("markPanel"));
    panel_->setAutoFillBackground(true);
    panelOpacity_ = new QGraphicsOpacityEffect(panel_);
    panelOpacity_->setOpacity(0.0);
    panel_->setGraphicsEffect(panelOpacity_);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(kPanelFadeMs);
    // The effect is the connection's context object, so the animation stops reaching it once the
    // effect is destroyed.
    connect(fade_, &QVariantAnimation::valueChanged, panelOpacity_,
            [effect = panelOpacity_](const QVariant& v) { effect->setOpacity(v.toDouble()); });
    auto* prow = new QHBoxLayout(panel_);
    // The slider keeps these callbacks, so they hold a guarded pointer and do nothing once the
    // card is gone.
    QPointer<AnimeStatusCard> self = this;
    auto dragging = [self](int, double value, double) {
        if (self)
            self->dragMark(int(value));
    };
    auto completed = [self](int, double value, double) {
        if (!self)
            return;
        // The final value is stored first because releaseMark() takes the mark from value_ and not
        // from an argument.
        self->dragMark(int(value));
        self->releaseMark();
    };
    slider_ = new MarkSlider(0.0, dragging, completed, panel_);
    valueLabel_ = new QLabel(panel_);
    valueLabel_->setFixedWidth(50);
    prow->addWidget(slider_, 1);
    prow->addWidget(valueLabel_);
    // The panel shares the grid cells of columns 1 to 3 with their buttons. refresh() shows either
    // the buttons or the panel, while column 0 stays in place as the open and close button.
    grid->addWidget(panel_, 0, 1, 1, 3);
    col->addWidget(gridHost);
    refresh();
}

std::shared_ptr<AnimeProvider> AnimeStatusCard::holder() const
{
    return AnimeProviderScope::maybeOf(this);
}

// The provider is looked up on showing, and connected_ keeps repeated shows from connecting twice.
// If no provider is found, the next show tries again. The refresh runs each time, which also picks
// up a sign-in that happened while the card was hidden.
void AnimeStatusCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!connected_)
        if (auto h = holder()) {
            connected_ = true;
            connect(h.get(), &ChangeNotifier::changed, this, &AnimeStatusCard::refresh);
        }
    refresh();
}

void AnimeStatusCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The card takes itself out of the layout below the large size. A card that is its own window
    // is exempt and stays visible at any width.
    setVisible(SizeExtensions::isLg(qreal(window()->width())) || window() == this);
}

// Gives as one string what the card shows in two widgets, the header text and the coloured state
// label. A completed title rated 8 ends in " ★ 8".
QString AnimeStatusCard::header() const
{
    if (!anime_->userState)
        return QStringLiteral("Добавить в список");
    QString label = stateString(*anime_->userState).toUpper();
    if (*anime_->userState == UserAnimeState::completed)
        label += QStringLiteral(" ★ ") + QString::number(anime_->userRating.value_or(0));
    return QStringLiteral("В моём списке: ") + label;
}

// Rebuilds everything visible from the provider, so it can be called at any time and in any order.
// The provider's title replaces anime_, which header() reads and which serves as the fallback when
// no provider is found.
void AnimeStatusCard::refresh()
{
    auto h = holder();
    const AnimePtr a = h ? h->anime : anime_;
    anime_ = a;
    const bool busy = h && h->isStatusChanging;
    const bool user = signedIn();
    header_->setText(a->userState ? QStringLiteral("В моём списке: ") : QStringLiteral("Добавить в список"));
    stateLabel_->setState(a->userState, a->userRating);
    progress_->setStyleSheet(busy ? QStringLiteral("background: #888") : QString());
    const auto state = a->userState;
    // A closing panel keeps the open layout until its close animation has run.
    const bool shownOpen = panelOpen_ || (closeTimer_ && closeTimer_->isActive());
    buttons_[0]->setText(shownOpen ? QStringLiteral("CLOSE") : QStringLiteral("COMPLETE"));
    buttons_[1]->setText(state == UserAnimeState::planToWatch ? QStringLiteral("UNPLAN") : QStringLiteral("PLAN"));
    buttons_[2]->setText(state == UserAnimeState::banned ? QStringLiteral("UNBAN") : QStringLiteral("BAN"));
    buttons_[3]->setText(QStringLiteral("SUGGEST"));
    // Plan and ban are locked during a running change to prevent a second one. For guests they
    // stay enabled, because their tap only brings up the sign-in message.
    buttons_[1]->setEnabled(!busy || !user);
    buttons_[2]->setEnabled(!busy || !user);
    for (int i = 1; i < 4; ++i)
        buttons_[i]->setVisible(!shownOpen);
    for (QPushButton* b : buttons_)
        b->setProperty("dimmed", !user);
    const auto look = [&](int column, const AppIconData& icon, std::optional<QColor> fill) {
        auto* b = static_cast<StateActionButton*>(buttons_[column]);
        b->setLook(icon, fill);
        b->setDimmed(!user);
    };
    if (shownOpen)
        look(0, AppIcons::close(), QColor::fromRgba(kCloseColor));
    else
        look(0, AppIcons::userAnimeState(UserAnimeState::completed), stateColor(UserAnimeState::completed));
    look(1, state == UserAnimeState::planToWatch ? AppIcons::refreshRounded() : AppIcons::userAnimeState(UserAnimeState::planToWatch),
         std::nullopt);
    look(2, state == UserAnimeState::banned ? AppIcons::refreshRounded() : AppIcons::userAnimeState(UserAnimeState::banned), std::nullopt);
    look(3, AppIcons::userAnimeState(UserAnimeState::suggested), stateColor(UserAnimeState::suggested));
    panel_->setVisible(shownOpen);
    valueLabel_->setText(QString::number(value_));
}

// The sign-in check comes before everything else, so a guest gets the message from any column.
// Columns 1 and 2 are switches: tapping the state the title already has removes it, and otherwise
// it is set. They check isStatusChanging themselves as well as relying on the disabled buttons.
void AnimeStatusCard::tapColumn(int column)
{
    if (!signedIn()) {
        guestSnack();
        return;
    }
    auto h = holder();
    if (!h)
        return;
    switch (column) {
    case 0:
        if (panelOpen_) {
            closePanel();
            break;
        }
        panelOpen_ = true;
        // Reopening while the panel is still closing drops the pending final layout.
        if (closeTimer_)
            closeTimer_->cancel();
        // Each opening starts from the saved rating, so a value dragged earlier but never applied
        // is forgotten.
        value_ = int(h->anime->userRating.value_or(0));
        slider_->setValue(double(value_));
        fadePanel(1.0);
        refresh();
        break;
    case 1:
        if (h->isStatusChanging)
            return;
        if (h->anime->userState == UserAnimeState::planToWatch)
            spawn(h->removeStatus());
        else
            spawn(h->setStatus(UserAnimeState::planToWatch));
        break;
    case 2:
        if (h->isStatusChanging)
            return;
        if (h->anime->userState == UserAnimeState::banned)
            spawn(h->removeStatus());
        else
            spawn(h->setStatus(UserAnimeState::banned));
        break;
    case 3:
        h->openSuggestDialog();
        break;
    }
}

// Only moves the number beside the slider; nothing reaches the provider until the release.
void AnimeStatusCard::dragMark(int value)
{
    if (!signedIn())
        return;
    value_ = value;
    valueLabel_->setText(QString::number(value_));
}

void AnimeStatusCard::releaseMark()
{
    if (!signedIn()) {
        guestSnack();
        return;
    }
    auto h = holder();
    if (!h)
        return;
    // Checked before applying because a release that changes nothing must also leave the panel
    // open, while both other outcomes close it.
    if (StatusControls::onMarkReleased(value_, h->anime->userRating) == StatusControls::MarkRelease::nothing)
        return;
    applyMark(h, value_);
    closePanel();
}

void AnimeStatusCard::closePanel()
{
    panelOpen_ = false;
    fadePanel(0.0);
    // The card keeps its open layout while the panel runs back, then lays out closed.
    if (closeTimer_)
        closeTimer_->cancel();
    QPointer<AnimeStatusCard> self = this;
    // refresh() treats an active timer as still open, so the buttons of columns 1 to 3 return only
    // when this callback runs after kPanelMs.
    closeTimer_ = Clock::instance().schedule(kPanelMs, this, [self] {
        if (self)
            self->refresh();
    });
    // Must come after the timer is scheduled. With panelOpen_ already false and no active timer,
    // this refresh would hide the panel at once and cut off the fade.
    refresh();
}

void AnimeStatusCard::fadePanel(double to)
{
    // The panel ignores touches while it is closed or closing.
    panel_->setAttribute(Qt::WA_TransparentForMouseEvents, to == 0.0);
    fade_->stop();
    // Starting from the current opacity lets a fade turn round midway: a panel caught at 0.4 while
    // closing goes from 0.4 to 1 without a jump.
    fade_->setStartValue(panelOpacity_->opacity());
    fade_->setEndValue(to);
    fade_->start();
}

// ---- speed dial ---------------------------------------------------------------------------------

SpeedDialMarkSlider::SpeedDialMarkSlider(std::shared_ptr<AnimeProvider> holder, StatusDialFlag* dial, QWidget* parent)
    : QWidget(parent), holder_(holder), dial_(dial)
{
    setFixedSize(200, 60);
    value_ = holder ? int(holder->anime->userRating.value_or(0)) : 0;
    auto* row = new QHBoxLayout(this);
    label_ = new QLabel(QString::number(value_), this);
    label_->setFixedWidth(40);
    row->addWidget(label_);
    QPointer<SpeedDialMarkSlider> self = this;
    auto dragging = [self](int, double value, double) {
        if (self)
            self->drag(int(value));
    };
    auto completed = [self](int, double value, double) {
        if (!self)
            return;
        self->drag(int(value));
        self->release();
    };
    slider_ = new MarkSlider(double(value_), dragging, completed, this);
    row->addWidget(slider_, 1);
}

void SpeedDialMarkSlider::drag(int value)
{
    value_ = value;
    label_->setText(QString::number(value_));
}

// Reads value_, so drag() has to run first with the final position, as the completed callback
// does.
void SpeedDialMarkSlider::release()
{
    auto h = holder_.lock();
    if (!h)
        return;
    if (StatusControls::onMarkReleased(value_, h->anime->userRating) == StatusControls::MarkRelease::nothing)
        return; // the dial stays open
    applyMark(h, value_);
    if (dial_)
        dial_->setValue(false);
}

AnimeStatusSpeedDial::AnimeStatusSpeedDial(TabController* tabs, StatusDialFlag* dial, QWidget* parent)
    : QWidget(parent), tabs_(tabs), dial_(dial)
{
    setObjectName(QStringLiteral("animeStatusSpeedDial"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    panel_ = new QWidget(this);
    auto* pcol = new QVBoxLayout(panel_);
    for (int i = 0; i < 4; ++i) {
        // Slot 2 has no button and stays null, so loops over children_ must expect that. The
        // slider takes this position while the dial is open.
        if (i == 2) {
            children_[i] = nullptr;
            continue;
        }
        children_[i] = new StateActionButton(StateActionButton::Shape::dialChild, panel_);
        pcol->addWidget(children_[i], 0, Qt::AlignRight);
    }
    // The provider is looked up at each click rather than captured. There is no busy check in
    // these handlers, because refresh() makes the whole dial ignore the mouse during a change.
    connect(children_[0], &QPushButton::clicked, this, [this] {
        if (auto h = holder()) {
            if (h->anime->userState == UserAnimeState::planToWatch)
                spawn(h->removeStatus());
            else
                spawn(h->setStatus(UserAnimeState::planToWatch));
        }
    });
    connect(children_[1], &QPushButton::clicked, this, [this] {
        if (auto h = holder()) {
            if (h->anime->userState == UserAnimeState::banned)
                spawn(h->removeStatus());
            else
                spawn(h->setStatus(UserAnimeState::banned));
        }
    });
    connect(children_[3], &QPushButton::clicked, this, [this] {
        if (auto h = holder())
            h->openSuggestDialog();
    });
    col->addWidget(panel_);
    auto* mainButton = new StateActionButton(StateActionButton::Shape::dialMain, this);
    main_ = mainButton;
    main_->setObjectName(QStringLiteral("speedDialButton"));
    // The ring is 8 wider than the main button, leaving 4 visible on each side. It ignores the
    // mouse so that it does not cover the button for clicks.
    busyRing_ = new KitCircularProgress(StateActionButton::kMainSize + 8, this);
    busyRing_->setAttribute(Qt::WA_TransparentForMouseEvents);
    busyRing_->hide();
    col->addWidget(main_, 0, Qt::AlignRight);
    connect(main_, &QPushButton::clicked, this, &AnimeStatusSpeedDial::toggle);
    if (dial_)
        connect(dial_, &StatusDialFlag::changed, this, [this] { refresh(); });
    if (tabs_)
        connect(tabs_, &TabController::indexChanged, this, &AnimeStatusSpeedDial::updateVisibility);
    if (parent)
        parent->installEventFilter(this);
    panel_->hide();
    // Starts hidden; updateVisibility() shows it once the user is signed in and the width and tab
    // allow it.
    QWidget::setVisible(false);
}

std::shared_ptr<AnimeProvider> AnimeStatusSpeedDial::holder() const
{
    return AnimeProviderScope::maybeOf(this);
}

bool AnimeStatusSpeedDial::isOpen() const
{
    return dial_ && dial_->value();
}

// Does nothing without a flag or during a running change. It only flips the flag, and the redraw
// follows from the flag's changed signal, so closing from the slider takes the same path.
void AnimeStatusSpeedDial::toggle()
{
    auto h = holder();
    if (!dial_ || (h && h->isStatusChanging))
        return;
    dial_->setValue(!dial_->value());
}

void AnimeStatusSpeedDial::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!connected_)
        if (auto h = holder()) {
            connected_ = true;
            connect(h.get(), &ChangeNotifier::changed, this, &AnimeStatusSpeedDial::refresh);
        }
    refresh();
}

bool AnimeStatusSpeedDial::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        updateVisibility();
        place();
    }
    // The event is passed on, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void AnimeStatusSpeedDial::updateVisibility()
{
    const qreal width = window() ? window()->width() : 0;
    // Guests never see the dial, which is why its handlers have no sign-in check. Without a tab
    // controller, index 1 is used.
    const bool show = signedIn() && StatusControls::dialVisible(width, tabs_ ? tabs_->index() : 1);
    shown_ = show;
    setVisible(show);
    if (show)
        place();
}

void AnimeStatusSpeedDial::place()
{
    if (!parentWidget())
        return;
    adjustSize();
    const QSize s = sizeHint();
    const QRect pr = parentWidget()->rect();
    // QRect::right() is one less than the width: in a parent 400 by 800, a dial of 100 by 60 lands
    // at x = 399 - 100 - 16 = 283 and y = 799 - 60 - 16 = 723.
    setGeometry(pr.right() - s.width() - 16, pr.bottom() - s.height() - 16, s.width(), s.height());
    raise();
}

// Brings the dial in line with the provider and the flag, including creating and discarding the
// mark slider. It ends by placing the dial again, since opening the panel or changing a label
// alters its size and the bottom right corner must stay fixed.
void AnimeStatusSpeedDial::refresh()
{
    auto h = holder();
    const bool busy = h && h->isStatusChanging;
    setAttribute(Qt::WA_TransparentForMouseEvents, busy);
    const bool open = isOpen();
    static_cast<StateActionButton*>(main_)->setLook(open ? AppIcons::close() : AppIcons::plus(), std::nullopt);
    busyRing_->setVisible(busy);
    if (busy) {
        busyRing_->move(main_->geometry().center() - QPoint(busyRing_->width() / 2, busyRing_->height() / 2));
        busyRing_->raise();
    }
    const auto state = h ? h->anime->userState : std::nullopt;
    children_[0]->setText(state == UserAnimeState::planToWatch ? QStringLiteral("UNDO") : QStringLiteral("PLAN"));
    children_[1]->setText(state == UserAnimeState::banned ? QStringLiteral("UNDO") : QStringLiteral("BAN"));
    children_[3]->setText(QStringLiteral("СОВЕТОВАТЬ"));
    const auto dialLook = [&](int index, const AppIconData& icon, UserAnimeState colour) {
        static_cast<StateActionButton*>(children_[index])->setLook(icon, stateColor(colour));
        children_[index]->updateGeometry();
    };
    dialLook(0, state == UserAnimeState::planToWatch ? AppIcons::refreshRounded() : AppIcons::userAnimeState(UserAnimeState::planToWatch),
             UserAnimeState::planToWatch);
    dialLook(1, state == UserAnimeState::banned ? AppIcons::refreshRounded() : AppIcons::userAnimeState(UserAnimeState::banned),
             UserAnimeState::banned);
    dialLook(3, AppIcons::userAnimeState(UserAnimeState::suggested), UserAnimeState::suggested);
    // The slider is created once per opening and only with a provider; further refreshes while
    // open keep it, so a drag in progress is not reset.
    if (open && !mark_ && h) {
        mark_ = new SpeedDialMarkSlider(h, dial_, panel_);
        // The layout holds three buttons because slot 2 was skipped, so position 2 puts the slider
        // between ban and suggest.
        static_cast<QVBoxLayout*>(panel_->layout())->insertWidget(2, mark_, 0, Qt::AlignRight);
    } else if (!open && mark_) {
        mark_->deleteLater();
        mark_ = nullptr;
    }
    panel_->setVisible(open);
    place();
}
