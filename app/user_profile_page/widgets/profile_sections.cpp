/*
 * Builds the sections of a user's profile page from the profile a ProfileProvider holds, along
 * with the banner for a blocked user and the skeletons that stand in while the profile loads. A
 * section picks its layout once, in its constructor, from the window's width; refresh() then
 * copies the provider's current values into the widgets already there and rebuilds just the parts
 * whose content has changed. Taps go out through GlobalNavigator or back to the provider, and
 * callbacks hold the provider through a QPointer because they can outlive it. Shared pieces such
 * as stat boxes, posters and the expansion tile come from ProfileTitleWidgets. The skeletons
 * repeat the margins and sizes of the live sections by hand, so a change to one usually needs the
 * same change in the other.
 */
#include "user_profile_page/widgets/profile_sections.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRegion>
#include <QVariantAnimation>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "components/animation/hero_flight.h"
#include "components/animation/kit_animation.h"
#include "components/app_back_button.h"
#include "components/buttons/kit_icon_button.h"
#include "components/custom_app_focus.h"
#include "components/dialogs/dialogs.h"
#include "components/dialogs/rank_hint_dialog.h"
#include "components/icons/app_icon.h"
#include "components/icons/app_icons.h"
#include "components/kit_linear_progress.h"
#include "components/fitted_text.h"
#include "components/kit_text.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "components/window_resize_watcher.h"
#include "components/popup_item.h"
#include "navigation/global_navigator.h"
#include "user_profile_page/providers/profile_provider.h"
#include "user_profile_page/widgets/profile_image.h"
#include "user_profile_page/widgets/profile_title_widgets.h"
#include "utils/async.h"
#include "utils/formatting.h"
#include "utils/my_theme.h"
#include "utils/shared_prefs.h"
#include "utils/size_extensions.h"

namespace profile_sections_detail {

// Returns a reference to one function-local static, so the setter can replace the factory in place
// and the object exists from the first call on, whichever code makes it. It is empty until set;
// LastCommentCard then falls back to a plain text.
LastCommentsSection::CommentTextFactory& commentTextFactory()
{
    static LastCommentsSection::CommentTextFactory factory;
    return factory;
}

// Judges the whole window, not the widget's own width. The constructors ask once, so a window
// resized across the limit keeps the old arrangement until the section is built again.
bool isSmall(const QWidget* w)
{
    return SizeExtensions::isSm(qreal(w->window()->width()));
}

// A plain area a left click on runs `onTap`: the avatar's slot (the picture full screen) and the
// small windows' band over the page's picture.
class TapArea : public QWidget {
public:
    using QWidget::QWidget;
    // May stay empty: a click is then taken and does nothing.
    std::function<void()> onTap;

protected:
    // Accepting the press stops it from travelling on to the parent, so the press and the release
    // of one click both stay with this area.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    // The tap counts at the release and just when the pointer is still inside, so dragging off the
    // area before letting go cancels it.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

} // namespace profile_sections_detail

using namespace profile_sections_detail;

// ---- texts --------------------------------------------------------------------------------------

QString ProfileTexts::averageScore(const std::optional<double>& score)
{
    // Two decimals even for whole scores: 8 gives "8.00" and 7.456 gives "7.46". Dashes mean there
    // is no score, which differs from a score of 0 ("0.00").
    return score ? QString::number(*score, 'f', 2) : QStringLiteral("--");
}

// A count of 0 is a real value and shows as "0"; just an absent one gives dashes.
QString ProfileTexts::countOrDash(const std::optional<qint64>& count)
{
    return count ? QString::number(*count) : QStringLiteral("--");
}

// Text for the badge on the friends tile: 3 invites give "+3". An absent count, a count of 0 or
// somebody else's profile gives no text, and handing that empty optional to setBadge() takes an
// earlier badge away.
std::optional<QString> ProfileTexts::inviteBadge(const Profile& profile, bool isOwnProfile)
{
    if (!isOwnProfile || !profile.inviteCount || *profile.inviteCount == 0)
        return std::nullopt;
    return QStringLiteral("+") + QString::number(*profile.inviteCount);
}

// ---- main info ----------------------------------------------------------------------------------

MainProfileInfo::MainProfileInfo(ProfileProvider* holder, QWidget* parent) : QWidget(parent), holder_(holder)
{
    // Creates the widgets once with empty texts and leaves the values to refresh(). Small windows
    // stack a 130-pixel avatar over a centred column; wider ones put a 240-pixel avatar to the
    // left of the texts.
    const MyTheme& t = MyTheme::current();
    const bool small = isSmall(parent ? parent : this);
    // The cast gives both branches a common type: the two layout classes are unrelated pointers to
    // the conditional operator until one of them is turned into their base.
    auto* outer = small ? static_cast<QBoxLayout*>(new QVBoxLayout(this)) : new QHBoxLayout(this);
    const int avatar = small ? 130 : 240;
    // The slot keeps room above the avatar for its crown, which leans out over the upper rim.
    const int crownRoom = crownRoomFor(avatar);
    outer->setContentsMargins(small ? 15 : 20, 20, small ? 15 : 20, 0);
    auto* slot = new TapArea(this);
    slot->setObjectName(QStringLiteral("ProfileAvatar"));
    slot->setCursor(Qt::PointingHandCursor);
    // A guarded pointer rather than `this` or a bare pointer: it turns null when the provider is
    // deleted, and the taps below test it before use.
    QPointer<ProfileProvider> tapped = holder_;
    // The profile is read at the moment of the tap, not captured, so after a reload the picture
    // opened is the current one.
    slot->onTap = [tapped] {
        if (!tapped || !tapped->profile)
            return;
        const Profile& p = *tapped->profile;
        // The second argument is the picture's tag for the flight to full screen. It falls back to
        // the user id when there is no image, exactly as in refresh() where HeroFlight::setTag()
        // is called; the two expressions must stay the same or the ends of the flight no longer
        // match.
        ProfileTitleWidgets::get().openFullScreen(p.imageUrl.value_or(QString()),
                                                  p.imageUrl.value_or(QString::number(p.userId)));
    };
    avatarSlot_ = slot;
    if (small) {
        // Under everything else of the section: a tap where nothing else takes it opens the title.
        auto* band = new TapArea(this);
        band->setObjectName(QStringLiteral("ProfileScreenshotBand"));
        band->onTap = [tapped] {
            if (tapped && tapped->profile && tapped->profile->screenshotAnimeId)
                spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/anime/") +
                                                            QString::number(*tapped->profile->screenshotAnimeId)));
        };
        // The band is created after the avatar's slot and would otherwise lie above it and take
        // its clicks. It belongs to no layout: placeBand() gives it its geometry.
        band->lower();
        band_ = band;
    }
    // The 4 extra pixels are a 2-pixel margin at each side. refresh() works the avatar's size back
    // out of this width (134 − 4 = 130 in small windows), so the 4 here and the one there must
    // change together.
    avatarSlot_->setFixedSize(avatar + 4, avatar + crownRoom);
    outer->addWidget(avatarSlot_, 0, small ? Qt::AlignHCenter : Qt::AlignLeft);
    if (!small)
        outer->addSpacing(40);
    auto* info = new QVBoxLayout;
    info->setSpacing(0);
    if (small)
        info->addSpacing(24);
    else
        info->addStretch(1); // wider windows: the column stands at the avatar's bottom
    ThemeTextStyle nameStyle = t.titleTextStyle.withSize(small ? 30 : 40).withWeight(700);
    nameStyle.family = QStringLiteral("Nunito");
    name_ = new FittedText(QString(), nameStyle, this);
    name_->setObjectName(QStringLiteral("ProfileName"));
    name_->setMaxTextHeight(kNameMaxHeight);
    name_->setMaximumSize(kNameMaxWidth, kNameMaxHeight);
    name_->setHorizontalAlignment(small ? Qt::AlignHCenter : Qt::AlignLeft);
    name_->setShadow(KitColors::withOpacity(t.shadowColor, 0.5), 4); // a light shadow
    info->addWidget(name_, 0, small ? Qt::AlignHCenter : Qt::AlignLeft);
    info->addSpacing(small ? 10 : 20);
    auto* rankRow = new QHBoxLayout;
    // With the stretch at the end of the row this one centres the texts; without it, in wider
    // windows, the row starts at the left.
    if (small)
        rankRow->addStretch(1);
    rankRow->addSpacing(8);
    rankName_ = new KitText(QString(), t.bodyTextStyle, Qt::AlignLeft, 1, this);
    rankRow->addWidget(rankName_);
    rankRow->addSpacing(RankRowRule::kGap);
    rankRow->addWidget(new RankRowRule(this), 0, Qt::AlignVCenter);
    rankRow->addSpacing(RankRowRule::kGap);
    rankLine_ = new KitText(QString(), t.bodyTextStyle, Qt::AlignLeft, 1, this);
    rankRow->addWidget(rankLine_);
    // The second rule and the relative time carry the exact moment's tooltip.
    onlinePart_ = new QWidget(this);
    onlinePart_->setObjectName(QStringLiteral("LastOnlinePart"));
    auto* onlineRow = new QHBoxLayout(onlinePart_);
    // The gap before the rule is a margin inside the container rather than spacing in the outer
    // row, so hovering over the gap shows the tooltip too.
    onlineRow->setContentsMargins(RankRowRule::kGap, 0, 0, 0);
    onlineRow->setSpacing(RankRowRule::kGap);
    onlineRow->addWidget(new RankRowRule(onlinePart_), 0, Qt::AlignVCenter);
    onlineLine_ = new KitText(QString(), t.bodyTextStyle, Qt::AlignLeft, 1, onlinePart_);
    onlineRow->addWidget(onlineLine_);
    // The container is watched, not the rule and the text inside it: moving the pointer between a
    // widget and its children sends no Leave to that widget, so the tooltip does not flicker.
    onlinePart_->installEventFilter(this);
    rankRow->addWidget(onlinePart_);
    rankRow->addStretch(1);
    // The rank's name and the points open the rank hint.
    for (KitText* tappable : {rankName_, rankLine_}) {
        tappable->setCursor(Qt::PointingHandCursor);
        // The labels have no click handling here of their own; eventFilter() turns a left click on
        // either into the rank hint.
        tappable->installEventFilter(this);
    }
    info->addLayout(rankRow);
    // fromRgba() keeps the alpha in the top byte; building the QColor straight from the number
    // would drop it and give an opaque red.
    banLine_ = new KitText(QString(), t.bodyTextStyle.withColor(QColor::fromRgba(0x99BC0000)), small ? Qt::AlignHCenter : Qt::AlignLeft, 1, this);
    info->addSpacing(small ? 10 : 20);
    info->addWidget(banLine_);
    info->addSpacing(small ? 20 : 20);
    // Stays empty here: refresh() fills the row with boxes through stats_->layout(), which it
    // casts to QHBoxLayout, so the layout made below must remain of that type.
    stats_ = new QWidget(this);
    stats_->setObjectName(QStringLiteral("ProfileStatBoxes"));
    stats_->setMinimumWidth(330);
    stats_->setMaximumWidth(370);
    auto* row = new QHBoxLayout(stats_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    info->addWidget(stats_, 0, small ? Qt::AlignHCenter : Qt::AlignLeft);
    // The spare height goes below the column in small windows. Wider ones already put it above the
    // name, which presses the column down to the avatar's lower edge.
    if (small)
        info->addStretch(1);
    outer->addLayout(info, 1);
    // Must come last: refresh() uses the labels, the slot and the stat row without testing them
    // for null.
    refresh();
}

// Brings the section up to date with the provider and can be called any number of times. Plain
// texts are simply set again, while the avatar and the stat boxes are rebuilt just when their key
// or values differ. Without a profile it returns at once and leaves what is shown as it is.
void MainProfileInfo::refresh()
{
    if (!holder_ || !holder_->profile)
        return;
    const Profile& p = *holder_->profile;
    const bool small = isSmall(this);
    // Joins what the avatar is built from: the picture's address, the user id (part of its flight
    // tag), the rank and the crown. Anything new from the profile that is passed to ProfileImage
    // belongs in this key too, or a change in it would not show. The three separators are present
    // even for an empty profile, so the key differs from an empty avatarKey_ and the first call
    // builds the avatar.
    QString key = p.imageUrl.value_or(QString()) + QLatin1Char('|') + QString::number(p.userId) + QLatin1Char('|') +
                  (p.rank ? QString::fromUtf8(p.rank->toJsonText()) : QString()) + QLatin1Char('|');
    // Seventeen significant digits are enough to tell any two different doubles apart; the default
    // of six would merge close values and miss a small change.
    for (const double share : p.crown) // every number of the crown: a reload may change any of them
        key += QString::number(share, 'g', 17) + QLatin1Char(',');
    if (key != avatarKey_) {
        avatarKey_ = key;
        // The avatar deletes the crown it placed beside itself in the slot: each child is looked
        // at again before it goes, so none is freed twice.
        QList<QPointer<QWidget>> old;
        // Direct children suffice: the crown is a sibling of its avatar in the slot, and anything
        // deeper is deleted with its parent.
        for (QWidget* child : avatarSlot_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            old.append(child);
        for (const QPointer<QWidget>& child : old)
            delete child.data();
        // Taken from the slot, not from the present window, so the avatar fits the slot made in
        // the constructor even if the window has changed its size class since.
        const int size = avatarSlot_->width() - 4;
        auto* image = new ProfileImage(p.imageUrl, size, small ? 3 : 4, p.rank, p.crown, avatarSlot_);
        // It flies to the full-screen picture a tap on it opens (tagged the same way).
        HeroFlight::setTag(image, p.imageUrl.value_or(QString::number(p.userId)));
        // Centred between the two 2-pixel margins and standing on the slot's bottom, which leaves
        // the whole crown room free above it.
        image->move(2, avatarSlot_->height() - size);
        // A child added to a parent that is already visible stays hidden until shown, which is the
        // case whenever a later refresh() replaces the avatar.
        image->show();
    }
    name_->setText(p.name.value_or(QString()));
    placeBand();
    // The rank's name in its first colour; the points and how long ago the user was online after it.
    rankName_->setText(p.rank ? p.rank->nameRus : QString());
    if (p.rank && p.rank->firstColor)
        rankName_->setStyle(MyTheme::current().bodyTextStyle.withColor(*p.rank->firstColor));
    rankLine_->setText(p.mmr ? QString::number(*p.mmr) : QString());
    onlineLine_->setText(p.lastOnline ? PassedTimeToString::passedTimeToStringRu(*p.lastOnline) : QString());
    // Kept for later, since the tooltip exists only after the first hover: eventFilter() passes
    // this text on when the pointer enters.
    moment_ = exactMoment(p.lastOnline);
    if (tooltip_ && tooltip_->isShown())
        tooltip_->setText(moment_);
    banLine_->setVisible(p.isBanned);
    if (p.isBanned)
        banLine_->setText(QStringLiteral("Забанен до ") +
                          (p.unBannedTime ? PassedTimeToString::toNormDate(*p.unBannedTime) : QStringLiteral("--")));
    // The stat boxes show fixed texts: new values make new boxes.
    const QStringList values{ProfileTexts::countOrDash(p.days), ProfileTexts::averageScore(p.averageScore),
                             ProfileTexts::countOrDash(p.totalEpisodes)};
    // The shown texts are compared, not the numbers behind them, so an average going from 7.401 to
    // 7.404 ("7.40" both times) rebuilds nothing.
    if (values != statValues_) {
        statValues_ = values;
        auto* row = static_cast<QHBoxLayout*>(stats_->layout());
        // takeAt() hands over the layout item but not its widget, so both are deleted. It returns
        // null once the row is empty, which ends the loop.
        while (QLayoutItem* item = row->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const ProfileTitleWidgets& make = ProfileTitleWidgets::get();
        const int height = small ? 100 : 110;
        // Equal stretch shares the row out evenly as far as the boxes allow: at the maximum width
        // of 370, two gaps of 20 leave 330, or 110 for each of the three.
        row->addWidget(make.infoBox(AppIcons::calendar(), QStringLiteral("Дней"), values[0], std::nullopt, height, stats_), 1);
        row->addWidget(make.infoBox(AppIcons::star(), QStringLiteral("Средняя"), values[1], QColor::fromRgba(kStarColor),
                                    height, stats_),
                       1);
        row->addWidget(make.infoBox(AppIcons::episodes(), QStringLiteral("Эпизодов"), values[2], std::nullopt, height, stats_), 1);
    }
}

// The tooltip is a window without a Qt parent, so it is not deleted with the child widgets;
// tooltip_ owns it and releases it here.
MainProfileInfo::~MainProfileInfo() = default;

// ---- rank row parts -----------------------------------------------------------------------------

RankRowRule::RankRowRule(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
}

// Asked for at each paint instead of being stored, so a repaint after a theme switch already uses
// the new colour.
QColor RankRowRule::color()
{
    return MyTheme::current().outlineColor;
}

void RankRowRule::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), color());
}

// A single animation serves both directions by driving the window's opacity. shown_ records which
// way it is going: showAbove() sets it, fadeOut() clears it.
LastOnlineTooltip::LastOnlineTooltip()
    : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint), fade_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("LastOnlineTooltip"));
    setTextFormat(Qt::PlainText);
    // Showing the tooltip must not take the activation, and with it the keyboard focus, away from
    // the page's window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setWindowOpacity(v.toDouble()); });
    // Only a completed fade-out hides the window. If the pointer came back meanwhile, shown_ is
    // true again and the window stays. Stopping an animation halfway does not emit finished(), so
    // the stop() calls below cannot trigger this.
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        if (!shown_)
            hide();
    });
}

// Font, margins and text are set before adjustSize() because they decide the size; the rounded
// mask and the position are then computed from the result, so this order has to be kept.
void LastOnlineTooltip::showAbove(QWidget* anchor, const QString& text)
{
    const MyTheme& theme = MyTheme::current();
    // The theme is read at each showing: a theme switch meanwhile restyles it.
    QFont f = theme.bodyTextStyle.withSize(kTextSize).withWeight(kTextWeight).font();
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.panelColor);
    pal.setColor(QPalette::WindowText, theme.bodyTextStyle.color);
    setPalette(pal);
    setAutoFillBackground(true);
    setContentsMargins(8, 4, 8, 4);
    setText(text);
    adjustSize();
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Cuts the corners off the window itself. A mask works in whole pixels, hence the conversion
    // to an integer polygon.
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    // Top centre of the anchor in screen coordinates. For an anchor 100 wide with its left edge at
    // 500 this is x = 550, and a tooltip 120 wide starts at 490, kGap above the anchor.
    const QPoint top = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
    move(top.x() - width() / 2, top.y() - kGap - height());
    // During a fade-out shown_ is already false but the window is still visible, so the new fade
    // starts from the opacity reached, say 0.4, instead of jumping back to 0. A hidden tooltip
    // starts at 0.
    const qreal from = shown_ || isVisible() ? windowOpacity() : 0.0;
    shown_ = true;
    fade_->stop();
    // Set before show(), so the window does not appear for a moment with the opacity left from its
    // last use.
    setWindowOpacity(from);
    show();
    raise();
    fade_->setDuration(kFadeInMs);
    fade_->setStartValue(from);
    fade_->setEndValue(1.0);
    fade_->start();
}

// Starts the way out and returns immediately; the window stays visible until the animation has
// finished and the handler in the constructor hides it.
void LastOnlineTooltip::fadeOut()
{
    // Leave and Hide can both arrive for the same hover; the second call must not start the fade
    // over.
    if (!shown_)
        return;
    shown_ = false;
    fade_->stop();
    fade_->setDuration(kFadeOutMs);
    // Begins at the present opacity, so a fade-in interrupted at 0.6 turns back from 0.6 without a
    // flash.
    fade_->setStartValue(windowOpacity());
    fade_->setEndValue(0.0);
    fade_->start();
}

// Text of the tooltip: the moment in the viewer's local time. Absent and invalid times both give
// the word for "unknown".
QString MainProfileInfo::exactMoment(const std::optional<QDateTime>& lastOnline)
{
    if (!lastOnline || !lastOnline->isValid())
        return QStringLiteral("Неизвестно");
    // Day and month carry no leading zero while hours and minutes have two digits: 5 March, 9:07
    // in the morning, starts with "5.3." and ends with "09:07".
    return lastOnline->toLocalTime().toString(QStringLiteral("d.M.yyyy HH:mm"));
}

// Null when there is no band (wider windows) and also while it is hidden. isVisible() is false as
// long as any ancestor is hidden, so a section not yet on screen gives null as well.
QWidget* MainProfileInfo::screenshotBand() const
{
    return band_ && band_->isVisible() ? band_ : nullptr;
}

// Places the band by hand because no layout manages it. It does nothing in wider windows, where
// the constructor makes no band.
void MainProfileInfo::placeBand()
{
    if (!band_)
        return;
    // Full width, 32:15, starting 40 above the section: the part that lies on the section.
    const int height = int(width() * 15.0 / 32.0) - kBandLead;
    // A section 960 wide gives a picture 450 high, less the kBandLead pixels that lie above the
    // section. A very narrow section would make this negative, so the height is held at 0 and the
    // band hidden below.
    band_->setGeometry(0, 0, width(), std::max(0, height));
    // Hidden without an anime to open, so the area does not catch clicks that would lead nowhere.
    // As refresh() calls this too, a profile that gains or loses its screenshot is followed.
    band_->setVisible(holder_ && holder_->profile && holder_->profile->screenshotAnimeId && height > 0);
    band_->lower();
}

// The band's height depends on the section's width, so each resize has to work it out again.
void MainProfileInfo::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBand();
}

// Handles the hover over the last-online part and the clicks on the rank's name and points. Events
// of other objects go to the base class.
bool MainProfileInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == onlinePart_) {
        if (event->type() == QEvent::Enter) {
            // Made at the first hover and then reused, so a page nobody points at creates no extra
            // window.
            if (!tooltip_)
                tooltip_ = std::make_unique<LastOnlineTooltip>();
            tooltip_->showAbove(onlinePart_, moment_);
        } else if ((event->type() == QEvent::Leave || event->type() == QEvent::Hide) && tooltip_) {
            // Hide is treated like Leave: a part that disappears under the pointer must not leave
            // its tooltip standing on the screen.
            tooltip_->fadeOut();
        }
        // The event is just observed and still reaches the widget itself.
        return false;
    }
    if ((watched == rankName_ || watched == rankLine_) && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* w = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton && w->rect().contains(mouse->position().toPoint()))
            spawn(GlobalNavigator::instance().openDialog(Dialogs::rankHintDialog()));
        // Swallowed even for other buttons or a release outside the label, so the release does not
        // go on to the label or its parent.
        return true;
    }
    // The press is taken as well, so the whole click belongs to this filter and no parent acts on
    // half of it.
    if ((watched == rankName_ || watched == rankLine_) && event->type() == QEvent::MouseButtonPress)
        return true;
    return QWidget::eventFilter(watched, event);
}

// ---- comment statistics -------------------------------------------------------------------------

UserCommentStats::UserCommentStats(ProfileProvider* holder, QWidget* parent) : QWidget(parent), holder_(holder)
{
    const MyTheme& t = MyTheme::current();
    const bool small = isSmall(parent ? parent : this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, small ? 12 : 40, 20, small ? 32 : 60);
    // Adds one icon with its number. The label is returned through `text` into a member, as
    // refresh() later has to change it; the "0" is what shows until a profile is there.
    auto stat = [&](const QString& icon, const QColor& colour, KitText** text) {
        row->addWidget(new AppIcon(AppIcons::material(icon), 22, colour, {}, this));
        row->addSpacing(6);
        *text = new KitText(QStringLiteral("0"), t.bodyTextStyle.withColor(colour).withSize(19).withWeight(700), Qt::AlignLeft, 1, this);
        row->addWidget(*text);
    };
    stat(QStringLiteral("comment"), t.foregroundColor, &comments_);
    // Small windows push the two thumbs to the right edge and leave the comment count at the left;
    // wider ones keep the three together at the left by a stretch at the end.
    if (small)
        row->addStretch(1);
    row->addSpacing(small ? 10 : 40);
    stat(QStringLiteral("thumb-up"), t.positiveColor, &likes_);
    row->addSpacing(small ? 10 : 20);
    stat(QStringLiteral("thumb-down"), t.negativeColor, &dislikes_);
    if (!small)
        row->addStretch(1);
    refresh();
}

// A missing count shows as 0 here, unlike the stat boxes of MainProfileInfo, which show dashes.
void UserCommentStats::refresh()
{
    if (!holder_ || !holder_->profile)
        return;
    const Profile& p = *holder_->profile;
    comments_->setText(QString::number(p.comments.value_or(0)));
    likes_->setText(QString::number(p.likes.value_or(0)));
    dislikes_->setText(QString::number(p.dislikes.value_or(0)));
}

// ---- buttons ------------------------------------------------------------------------------------

FriendAndMyListButtonSection::FriendAndMyListButtonSection(ProfileProvider* holder, bool isOwnProfile, bool large,
                                                           QWidget* parent)
    : QWidget(parent), holder_(holder), isOwnProfile_(isOwnProfile)
{
    const bool small = isSmall(parent ? parent : this);
    // There are three arrangements: columns for small and for large windows and a row for those
    // between. `large` is the caller's decision, while small is measured here.
    const bool medium = !small && !large;
    QBoxLayout* box = medium ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
    box->setSpacing(medium ? 20 : 0);
    // The tiles already include 20 pixels of empty space at their bottom
    // (ProfileIconButton::kBottomMargin), which is why the column needs no spacing and the row
    // adds just 4 below.
    box->setContentsMargins(medium ? 20 : (small ? 16 : 0), medium ? 20 : 0, medium ? 20 : (small ? 16 : 0), medium ? 4 : 0);
    // The tiles need the user's id, so the section has to be created once the profile is loaded.
    // Without one it stays empty, and refresh() updates tiles but does not create them.
    if (!holder_ || !holder_->profile)
        return;
    // Copied by value into the taps, which therefore keep working for this user even after the
    // provider is gone.
    const qint64 id = holder_->profile->userId;
    QPointer<ProfileProvider> h = holder_;
    // Adds a tile and records it in labels_ and tiles_, in the order shown, for tileLabels() and
    // tile(). The tile is returned so that those refresh() must change can be kept in members.
    auto add = [&](const QString& icon, const QString& label, std::optional<QString> value, std::function<void()> tap) {
        labels_ << label;
        auto* tile = new ProfileIconButton(icon, std::move(tap), label, std::move(value), false, this);
        tiles_ << tile;
        box->addWidget(tile, 1);
        return tile;
    };
    // This tile calls the provider itself, so its tap tests the guarded pointer first; the others
    // need no more than the id or a constant route.
    if (large)
        add(QStringLiteral("share"), QStringLiteral("Поделиться"), std::nullopt, [h] {
            if (h)
                h->shareUser();
        });
    ProfileIconButton* list = add(QStringLiteral("nav/my-list"), QStringLiteral("Аниме лист"), std::nullopt, [id] {
        spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/myAnimeList/") + QString::number(id),
                                                    QVariantMap{{QStringLiteral("userId"), id}}));
    });
    // The user's lists are reachable by keyboard focus.
    list->setFocusNode(new CustomAppFocusNode(0, true, list));
    friends_ = add(QStringLiteral("people"), QStringLiteral("Друзья"), std::nullopt, [id] {
        spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/friendsList/") + QString::number(id),
                                                    QVariantMap{{QStringLiteral("userId"), id}}));
    });
    if (isOwnProfile)
        suggests_ = add(QStringLiteral("friend-star"), QStringLiteral("Советы друзей"), std::nullopt, [] {
            spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/friendSuggests")));
        });
    if (!medium)
        box->addStretch(1);
    refresh();
}

void FriendAndMyListButtonSection::refresh()
{
    if (!holder_ || !holder_->profile)
        return;
    const Profile& p = *holder_->profile;
    // Both tiles may be missing: the constructor makes none without a profile, and the tile for
    // friends' suggestions is for the user's own page.
    if (friends_) {
        friends_->setValue(QString::number(p.friendCount.value_or(0)));
        friends_->setBadge(ProfileTexts::inviteBadge(p, isOwnProfile_));
    }
    if (suggests_)
        suggests_->setValue(QString::number(p.suggestedCount.value_or(0)));
}

QStringList FriendAndMyListButtonSection::tileLabels() const
{
    return labels_;
}

// Finds a tile by its visible label. The result is null for a tile this section does not have,
// such as the friends' suggestions on somebody else's page, so callers must test it.
ProfileIconButton* FriendAndMyListButtonSection::tile(const QString& label) const
{
    for (ProfileIconButton* t : tiles_)
        if (t->label() == label)
            return t;
    return nullptr;
}

// ---- last comments ------------------------------------------------------------------------------

void LastCommentsSection::setCommentTextFactory(CommentTextFactory factory)
{
    // Affects cards built from now on; those already shown keep their text widget. Passing an
    // empty factory brings the plain text back.
    commentTextFactory() = std::move(factory);
}

LastCommentsSection::LastCommentsSection(ProfileProvider* holder, QWidget* parent) : QWidget(parent), holder_(holder)
{
    const bool small = isSmall(parent ? parent : this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(small ? 0 : 20, 0, small ? 0 : 20, small ? 0 : 60);
    ProfileTileSpec spec;
    spec.icon = AppIcons::material(QStringLiteral("comment"));
    spec.title = QStringLiteral("Последние комментарии");
    spec.headerHeight = 70;
    spec.translucent = true;
    // The callbacks are handed to the tile, so they hold the section through a guarded pointer and
    // do nothing once it has been deleted.
    QPointer<LastCommentsSection> self = this;
    spec.onExpansionChanged = [self](bool expanded) {
        if (self)
            self->onExpansionChanged(expanded);
    };
    // The body is built when the tile asks for it; until then body_ is empty and refresh() has
    // nothing to fill. A widget has to be returned in any case, hence the empty one when the
    // section is gone.
    spec.content = [self]() -> QWidget* { return self ? self->makeBody() : new QWidget; };
    tile_ = ProfileTitleWidgets::get().expansionTile(spec, this);
    tile_->setObjectName(QStringLiteral("LastCommentsTile"));
    v->addWidget(tile_);
}

// Runs on collapsing as well as on expanding. A load starts just when no list is held and none is
// on its way, so quick toggling does not send a second request.
void LastCommentsSection::onExpansionChanged(bool expanded)
{
    expanded_ = expanded;
    // The first expansion loads the list; later toggles find it (or its failure) held.
    if (holder_ && !holder_->lastComments && !holder_->isLastCommentsLoading)
        spawn(holder_->loadLastComments());
    refresh();
}

QWidget* LastCommentsSection::makeBody()
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("LastCommentsBody"));
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 8, 0, 8);
    body_ = body;
    // No real state has the value −1 (see refresh()), so the call below is sure to fill the new,
    // empty body.
    shownFor_ = -1;
    refresh();
    return body;
}

// Redraws the body when the state of the list has changed. The state is one number: −2 while
// loading, −3 with neither a list nor a load, otherwise the number of comments, so 0 is the "no
// comments" text. For −3 no branch below applies and the body is left empty.
void LastCommentsSection::refresh()
{
    if (!holder_ || !body_)
        return;
    const MyTheme& t = MyTheme::current();
    const int state = holder_->isLastCommentsLoading ? -2 : holder_->lastComments ? int(holder_->lastComments->size()) : -3;
    if (state == shownFor_)
        return;
    shownFor_ = state;
    auto* list = static_cast<QVBoxLayout*>(body_->layout());
    // Takes out spacings as well as widgets. A spacing has no widget, and deleting its null
    // pointer does nothing.
    while (QLayoutItem* item = list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (holder_->isLastCommentsLoading) {
        auto* bar = new KitLinearProgress(body_);
        bar->setFixedHeight(4);
        list->addWidget(bar);
        list->addSpacing(8);
    } else if (holder_->lastComments && holder_->lastComments->isEmpty()) {
        // The text draws over its whole box: its 16-pixel padding comes from a layout around it.
        auto* padded = new QWidget(body_);
        auto* padding = new QVBoxLayout(padded);
        padding->setContentsMargins(16, 16, 16, 16);
        padding->addWidget(new KitText(QStringLiteral("Нет комментариев"), t.bodyTextStyle.withSize(16), Qt::AlignLeft, 1, padded));
        list->addWidget(padded);
    } else if (holder_->lastComments && SizeExtensions::isLg(qreal(body_->window()->width()))) {
        // Large windows: the cards scroll inside a box at most 35 % of the window's height.
        auto* scroll = new SmoothScrollArea(nullptr, Qt::Vertical, body_);
        scroll->setObjectName(QStringLiteral("LastCommentsScroll"));
        // Lets a short list take just the height it needs; the maximum set by `fit` matters for
        // longer ones.
        scroll->setSizedByContent(true);
        auto* column = new QWidget;
        scroll->setContent(column); // first, so the cards read the window's size class through it
        auto* cards = new QVBoxLayout(column);
        cards->setContentsMargins(0, 0, 0, 0);
        cards->setSpacing(0);
        for (const LastUserComment& c : *holder_->lastComments)
            cards->addWidget(new LastCommentCard(c, column));
        const QPointer<SmoothScrollArea> box = scroll;
        // Called once now for the present height and then handed to the watcher for later resizes.
        // The guarded pointer covers a call after refresh() has replaced the box.
        const auto fit = [box] {
            if (box)
                box->setMaximumHeight(int(box->window()->height() * kLargeScrollShare));
        };
        fit();
        new WindowResizeWatcher(scroll, fit);
        list->addWidget(scroll);
    } else if (holder_->lastComments) {
        // Below the large size the cards stand directly in the body at full height, with no scroll
        // box of their own.
        for (const LastUserComment& c : *holder_->lastComments)
            list->addWidget(new LastCommentCard(c, body_));
    }
    // The content's height has just changed, so both the body and the tile around it ask their
    // layouts to measure them again.
    body_->updateGeometry();
    tile_->updateGeometry();
}

LastCommentCard::LastCommentCard(const LastUserComment& comment, QWidget* parent)
    : QWidget(parent), route_(routeOf(comment))
{
    // Copies what it needs out of the comment: the route is worked out in the initialiser list, so
    // a later click does not depend on the provider's list still being there.
    const MyTheme& t = MyTheme::current();
    setObjectName(QStringLiteral("LastCommentCard%1").arg(comment.id));
    setCursor(Qt::PointingHandCursor);
    const bool small = isSmall(parent ? parent : this);
    const int pad = small ? 15 : 20;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(pad, pad, pad, pad);
    const int posterHeight = small ? 120 : 160;
    QWidget* poster = ProfileTitleWidgets::get().poster(comment.fullImageLink.value_or(QString()), this);
    // Posters are two wide to three high: 120 gives 80, and 160 gives 106 after the fraction is
    // cut off.
    poster->setFixedSize(int(posterHeight / 1.5), posterHeight);
    row->addWidget(poster, 0, Qt::AlignTop);
    auto* v = new QVBoxLayout;
    v->setContentsMargins(pad, small ? 0 : pad / 2, 0, 0);
    row->addLayout(v, 1);
    // Russian name first, then the English one, then nothing. value_or() looks at presence alone,
    // so a Russian name that is present but empty still wins.
    const QString title = comment.animeNameRuss.value_or(comment.animeNameEng.value_or(QString()));
    // A long title shrinks (down to 12) to fit two lines of the card's width, then ends with an ellipsis.
    auto* name = new FittedText(title, t.titleTextStyle.withSize(small ? kSmallCardTitleSize : kCardTitleSize), this);
    name->setObjectName(QStringLiteral("LastCommentTitle"));
    v->addWidget(name);
    QString when = DateTimeExtensions::timeAgoString(comment.date);
    if (comment.isReply)
        when += QStringLiteral(" • Ответ");
    v->addWidget(new KitText(when, t.secondaryTextStyle.withSize(16), Qt::AlignLeft, 1, this));
    v->addSpacing(pad);
    // An installed factory gets the text together with the spoiler flag and decides how to hide
    // it. Without one, a spoiler is replaced by the single word, so its content does not appear in
    // the card.
    if (const auto& make = commentTextFactory())
        v->addWidget(make(comment.text, comment.containsSpoilers, this));
    else
        v->addWidget(new KitText(comment.containsSpoilers ? QStringLiteral("Спойлер") : comment.text, t.bodyTextStyle,
                                 Qt::AlignLeft, 5, this));
    v->addStretch(1);
}

// Anime "12" and an opened comment 345 give "/anime/12/comment/345". The number comes from
// openedCommentId(), not from the comment's own id.
QString LastCommentCard::routeOf(const LastUserComment& comment)
{
    return QStringLiteral("/anime/") + comment.animeId + QStringLiteral("/comment/") +
           QString::number(comment.openedCommentId());
}

// Opens the comment on release, provided the pointer is still over the card; letting go outside
// cancels.
void LastCommentCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        spawn(GlobalNavigator::instance().pushNamed(route_));
}

// ---- menus --------------------------------------------------------------------------------------

ProfileMenuButton::ProfileMenuButton(QList<ProfileMenuEntry> entries, QWidget* parent)
    : KitIconButton(AppIcons::material(QStringLiteral("more-vert")), kIconSize, kBoxSize, {}, parent),
      entries_(std::move(entries))
{
    setObjectName(QStringLiteral("ProfileMenuButton"));
    setColor(MyTheme::current().foregroundColor);
    setOnPressed([this] { open(); });
}

// Builds a new menu from entries_ at each opening and closes one that is still open first.
void ProfileMenuButton::open()
{
    if (menu_)
        menu_->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("profileMenu"));
    // The menu frees itself on closing, and the actions and connections made below go with it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ProfileMenuEntry& e : entries_) {
        auto* action = new QWidgetAction(menu);
        auto* row = new PopupItem(e.icon, e.label);
        row->setMinimumHeight(PopupItem::kHeight);
        // The action takes ownership of the row, which is why PopupItem is created without a
        // parent.
        action->setDefaultWidget(row);
        action->setText(e.label);
        // Copied, so the connection does not refer to the loop's entry. An entry without an action
        // is allowed: choosing it just closes the menu.
        const auto run = e.action;
        connect(action, &QAction::triggered, menu, [run] {
            if (run)
                run();
        });
        menu->addAction(action);
    }
    menu_ = menu;
    // popup() returns at once, unlike exec(), so the page keeps running while the menu is open. It
    // starts at the button's lower left corner.
    menu->popup(mapToGlobal(QPoint(0, height())));
}

ProfileAddFriendButton::ProfileAddFriendButton(std::function<void()> onPressed, QWidget* parent)
    : KitIconButton(AppIcons::material(QStringLiteral("person-add")), kIconSize, kSize, std::move(onPressed), parent)
{
    setObjectName(QStringLiteral("ProfileAddFriendButton"));
    setToolTip(QStringLiteral("Добавить в друзья"));
    // The button shows an icon and no text, so this name is what a screen reader has to announce.
    setAccessibleName(QStringLiteral("Добавить в друзья"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
}

// Both directions lose 6 pixels (3 + 3 across, 1 + 5 down), so a square widget gives a true
// circle, moved up by 2 to leave room for the shadow.
QRectF ProfileAddFriendButton::circle() const
{
    // A 3-pixel rim below and at the sides keeps the shadow inside the widget.
    return QRectF(rect()).adjusted(3, 1, -3, -5);
}

void ProfileAddFriendButton::paintEvent(QPaintEvent*)
{
    const MyTheme& t = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF c = circle();
    // The shadow is three faint ellipses on top of each other, largest first, so it darkens
    // towards the disc. The largest reaches 2.25 pixels beyond the sides and 3.75 below, inside
    // the 3 and 5 that circle() leaves free.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 22));
        p.drawEllipse(c.adjusted(-i * 0.75, i * 0.5, i * 0.75, i * 1.25));
    }
    p.setBrush(t.accentColor);
    p.drawEllipse(c);
    // The hover and focus tint goes over the disc but under the icon, which keeps its full colour.
    if (underMouse() || hasFocus()) {
        p.setBrush(KitColors::withOpacity(t.backgroundColor, 0.12));
        p.drawEllipse(c);
    }
    const QRectF icon(c.center().x() - kIconSize / 2.0, c.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
    // The local rectangle `icon` hides the method of that name, hence `this->`.
    AppIcons::paint(p, icon, this->icon(), t.backgroundColor);
}

// ---- blocked banner -----------------------------------------------------------------------------

UserBlockedBanner::UserBlockedBanner(ProfileProvider* holder, QWidget* parent) : QWidget(parent)
{
    const MyTheme& t = MyTheme::current();
    auto* v = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new AppBackButton(this));
    bar->addStretch(1);
    // Unblocking is offered just when SharedPrefs holds a user; otherwise the bar has the back
    // button alone.
    if (SharedPrefs::instance().user()) {
        QPointer<ProfileProvider> h = holder;
        bar->addWidget(new ProfileMenuButton({{AppIcons::noEntry(), QStringLiteral("Unblock"), [h] {
                                                   if (h)
                                                       spawn(h->unblock());
                                               }}},
                                             this));
    }
    v->addLayout(bar);
    v->addStretch(1);
    // The large block symbol with a smaller person symbol at its lower right corner.
    auto* symbol = new QWidget(this);
    symbol->setObjectName(QStringLiteral("BlockedSymbol"));
    symbol->setFixedSize(kBlockSymbolSize, kBlockSymbolSize);
    // No layout is involved: this icon stays at the container's origin and fills it, while the
    // badge is moved so that its lower right corner meets the container's. The container's fixed
    // size keeps the pair together.
    new AppIcon(AppIcons::material(QStringLiteral("no-entry")), kBlockSymbolSize, t.mutedIconColor, {}, symbol);
    auto* small = new AppIcon(AppIcons::person(), kBlockBadgeSize, t.mutedIconColor, {}, symbol);
    small->setObjectName(QStringLiteral("BlockedBadge"));
    small->move(kBlockSymbolSize - kBlockBadgeSize, kBlockSymbolSize - kBlockBadgeSize);
    small->raise();
    v->addWidget(symbol, 0, Qt::AlignHCenter);
    v->addSpacing(10);
    auto* text = new KitText(QStringLiteral("Профиль недоступен"), t.bodyTextStyle.withSize(18), Qt::AlignHCenter, 2, this);
    // The width has to be the same 200 that heightForWidth() is asked about below, or the reserved
    // height would belong to a different line break.
    text->setFixedWidth(200);
    // Both lines of the wrapped text keep their room (the column would otherwise give it one).
    text->setMinimumHeight(text->heightForWidth(200));
    v->addWidget(text, 0, Qt::AlignHCenter);
    // Together with the equal stretches above and below, these 40 pixels lift the symbol and its
    // text a little over the middle.
    v->addSpacing(40);
    v->addStretch(1);
}

// ---- loading skeletons --------------------------------------------------------------------------

MainProfileInfoPlaceholder::MainProfileInfoPlaceholder(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainProfileInfoPlaceholder"));
    const MyTheme& t = MyTheme::current();
    const ProfileTitleWidgets& make = ProfileTitleWidgets::get();
    const bool small = isSmall(parent ? parent : this);
    // Avatar sizes, margins and ring widths repeat those of MainProfileInfo, so the page moves
    // little when the real section takes over.
    const int avatar = small ? 130 : 240;
    auto* outer = small ? static_cast<QBoxLayout*>(new QVBoxLayout(this)) : new QHBoxLayout(this);
    outer->setContentsMargins(small ? 15 : 20, 20, small ? 15 : 20, 0);
    outer->addWidget(new ProfileImagePlaceholder(avatar, small ? 3 : 4, this), 0, small ? Qt::AlignHCenter : Qt::AlignLeft);
    if (!small)
        outer->addSpacing(40);
    auto* info = new QVBoxLayout;
    info->setSpacing(0);
    if (small)
        info->addSpacing(24);
    info->addWidget(make.textPlaceholder(QStringLiteral("Пользователь"), small ? 30 : 40, this), 0,
                    small ? Qt::AlignHCenter : Qt::AlignLeft);
    info->addSpacing(small ? 10 : 20);
    auto* rank = new QHBoxLayout;
    if (small)
        rank->addStretch(1);
    rank->addSpacing(8);
    rank->addWidget(make.textPlaceholder(QStringLiteral("Знаток"), 16, this));
    rank->addSpacing(RankRowRule::kGap);
    rank->addWidget(new RankRowRule(this), 0, Qt::AlignVCenter);
    rank->addSpacing(RankRowRule::kGap);
    rank->addWidget(make.textPlaceholder(QStringLiteral("0000"), 16, this));
    rank->addSpacing(RankRowRule::kGap);
    rank->addWidget(new RankRowRule(this), 0, Qt::AlignVCenter);
    rank->addSpacing(RankRowRule::kGap);
    rank->addWidget(new KitText(QStringLiteral("сегодня"), t.bodyTextStyle, Qt::AlignLeft, 1, this));
    rank->addStretch(1);
    info->addLayout(rank);
    // Stands for the two gaps around the live section's ban line, which is hidden for most users:
    // 10 + 20 in small windows, 20 + 20 in wider ones.
    info->addSpacing(small ? 30 : 40);
    auto* stats = new QWidget(this);
    stats->setMinimumWidth(330);
    stats->setMaximumWidth(370);
    auto* row = new QHBoxLayout(stats);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    const int height = small ? 100 : 110;
    // The same boxes as in MainProfileInfo::refresh(), with an empty text for the value.
    row->addWidget(make.infoBox(AppIcons::calendar(), QStringLiteral("Дней"), QString(), std::nullopt, height, stats), 1);
    row->addWidget(make.infoBox(AppIcons::star(), QStringLiteral("Средняя"), QString(), QColor::fromRgba(MainProfileInfo::kStarColor),
                                height, stats),
                   1);
    row->addWidget(make.infoBox(AppIcons::episodes(), QStringLiteral("Эпизодов"), QString(), std::nullopt, height, stats), 1);
    info->addWidget(stats, 0, small ? Qt::AlignHCenter : Qt::AlignLeft);
    info->addStretch(1);
    outer->addLayout(info, 1);
}

UserCommentStatsPlaceholder::UserCommentStatsPlaceholder(QWidget* parent) : QWidget(parent)
{
    const MyTheme& t = MyTheme::current();
    const bool small = isSmall(parent ? parent : this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, small ? 10 : 40, 20, small ? 20 : 60);
    const auto stat = [&](const QString& icon, const QColor& colour) {
        row->addWidget(new AppIcon(AppIcons::material(icon), 22, colour, {}, this));
        row->addSpacing(6);
        row->addWidget(ProfileTitleWidgets::get().textPlaceholder(QStringLiteral("000"), 19, this));
    };
    stat(QStringLiteral("comment"), t.foregroundColor);
    // The stretches sit where UserCommentStats has them, so icons do not change sides when the
    // numbers arrive.
    if (small)
        row->addStretch(1);
    row->addSpacing(small ? 10 : 40);
    stat(QStringLiteral("thumb-up"), t.positiveColor);
    row->addSpacing(small ? 10 : 20);
    stat(QStringLiteral("thumb-down"), t.negativeColor);
    if (!small)
        row->addStretch(1);
}

FriendAndMyListButtonSectionPlaceholder::FriendAndMyListButtonSectionPlaceholder(ProfileProvider* holder, bool isOwnProfile,
                                                                                 bool large, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ButtonsPlaceholder"));
    const bool small = isSmall(parent ? parent : this);
    // The same three arrangements as in FriendAndMyListButtonSection. No profile is needed here;
    // the provider serves the share button alone.
    const bool medium = !small && !large;
    QBoxLayout* box = medium ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
    box->setSpacing(medium ? 20 : 0);
    box->setContentsMargins(medium ? 20 : (small ? 16 : 0), medium ? 20 : 0, medium ? 20 : (small ? 16 : 0), medium ? 4 : 0);
    QPointer<ProfileProvider> h = holder;
    // The tiles' skeletons; only the large windows' "Поделиться" is live.
    const auto add = [&](const QString& icon, const QString& label, std::optional<QString> value) {
        labels_ << label;
        box->addWidget(new ProfileIconButtonPlaceholder(icon, label, std::move(value), this), 1);
    };
    // Added by hand because `add` makes skeletons. It comes first, as in the live section, so
    // labels_ has the same order in both.
    if (large) {
        labels_ << QStringLiteral("Поделиться");
        box->addWidget(new ProfileIconButton(QStringLiteral("share"), [h] {
            if (h)
                h->shareUser();
        }, QStringLiteral("Поделиться"), std::nullopt, false, this), 1);
    }
    add(QStringLiteral("nav/my-list"), QStringLiteral("Аниме лист"), std::nullopt);
    // "00" is not a count: a value text makes the tile show its divider and a shimmering block as
    // wide as that text. The list tile above has no value and so no block.
    add(QStringLiteral("people"), QStringLiteral("Друзья"), QStringLiteral("00"));
    if (isOwnProfile)
        add(QStringLiteral("friend-star"), QStringLiteral("Советы друзей"), QStringLiteral("00"));
    if (!medium)
        box->addStretch(1);
}

SectionTilePlaceholder::SectionTilePlaceholder(const AppIconData& icon, const QString& title, QWidget* parent)
    : QWidget(parent), icon_(icon), title_(title)
{
    const bool small = isSmall(parent ? parent : this);
    // Sets the section's outer margins as LastCommentsSection does with its layout; paintEvent()
    // reads the sides back through contentsRect().
    setContentsMargins(small ? 0 : 20, 0, small ? 0 : 20, small ? 0 : 60);
    // The 60 pixels of empty space below the header in wider windows are part of the widget, so
    // its height has to include them.
    setMinimumHeight(kHeaderHeight + (small ? 0 : 60));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SectionTilePlaceholder::paintEvent(QPaintEvent*)
{
    const MyTheme& t = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(contentsRect().left(), 0, contentsRect().width(), kHeaderHeight);
    QColor frame = t.bodyTextStyle.color;
    frame.setAlphaF(0.2f);
    p.setPen(QPen(frame, 1.5));
    QColor fill = t.backgroundColor;
    fill.setAlphaF(0.6f);
    p.setBrush(fill);
    // A pen is centred on its line, so the frame is drawn half its width (0.75 of 1.5) further in;
    // otherwise the outer half would be cut off at the widget's edge.
    p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    AppIcons::paint(p, QRectF(r.left() + 24, r.center().y() - 12, 24, 24), icon_, t.mutedIconColor);
    p.setFont(t.bodyTextStyle.font());
    p.setPen(t.secondaryTextStyle.color);
    // The text starts 64 in: 24 of margin, 24 of icon and a gap of 16.
    p.drawText(QRectF(r.left() + 64, r.top(), r.width() - 100, r.height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
    // In a header 300 wide the 18-pixel arrow spans 258 to 276, which leaves the same 24 at the
    // right as the icon has at the left.
    AppIcons::paint(p, QRectF(r.right() - 42, r.center().y() - 9, 18, 18), AppIcons::expandMore(), t.mutedIconColor);
}
