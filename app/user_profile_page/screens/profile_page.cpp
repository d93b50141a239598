/*
 * Shows a user's profile page, choosing a loading, not-found, blocked or full body from the state
 * of its ProfileProvider. The constructor picks the holder, queues the load and builds the first
 * body. After that, holder changes, resizes and review-mode changes lead to rebuild, which
 * refreshes the existing sections if the body still fits and replaces the whole body otherwise.
 * buildFull and buildLoading create their sections under a temporary parent, and buildFrame moves
 * them into one column, or two on large windows. The round add-friend button lies outside these
 * bodies and is placed again after every rebuild.
 */
#include "user_profile_page/screens/profile_page.h"

#include <QHBoxLayout>
#include <QGridLayout>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "components/app_back_button.h"
#include "components/banners/banners.h"
#include "components/buttons/kit_icon_button.h"
#include "components/icons/app_icons.h"
#include "components/kit_text.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/smooth_scroll.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "navigation/global_navigator.h"
#include "user_profile_page/providers/profile_provider.h"
#include "user_profile_page/widgets/activity/user_activity_section.h"
#include "user_profile_page/widgets/charts/profile_stats_charts.h"
#include "user_profile_page/widgets/profile_image.h"
#include "user_profile_page/widgets/profile_sections.h"
#include "user_profile_page/widgets/profile_title_widgets.h"
#include "utils/async.h"
#include "utils/discord_activity_service.h"
#include "utils/my_theme.h"
#include "utils/shared_prefs.h"
#include "utils/size_extensions.h"

namespace profile_page_detail {
// Reduces a width to the class that decides the layout, so that two widths can be compared by
// whether they need a different body.
QString sizeClass(qreal width)
{
    return SizeExtensions::isSm(width) ? QStringLiteral("sm") : SizeExtensions::isLg(width) ? QStringLiteral("lg") : QStringLiteral("md");
}
// Both functions may be empty, which means no review mode and nothing to follow.
struct ReviewModeSource {
    std::function<bool()> isOnReview;
    std::function<ChangeNotifier*()> notifier;
};

ReviewModeSource& reviewMode()
{
    static ReviewModeSource source;
    return source;
}
} // namespace profile_page_detail

// Without an id, or with the signed-in user's id, the page uses the shared own holder if it is
// given one. Otherwise it makes its own holder as a child, which goes when the page goes.
ProfilePage::ProfilePage(std::optional<qint64> userId, ProfileProvider* ownHolder, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ProfilePage"));
    const auto user = SharedPrefs::instance().user();
    const bool own = !userId || (user && user->userId == *userId);
    if (own && ownHolder) {
        holder_ = ownHolder;
    } else {
        holder_ = new ProfileProvider(userId.value_or(0), this);
        owned_ = true;
    }
    stack_ = new QStackedLayout(this);
    connect(holder_, &ChangeNotifier::changed, this, &ProfilePage::onHolderChanged);
    // The share icon follows the review-mode flag while the page is shown.
    if (const auto& source = profile_page_detail::reviewMode(); source.notifier)
        if (ChangeNotifier* review = source.notifier())
            connect(review, &ChangeNotifier::changed, this, [this] {
                const bool offered = shareButton() != nullptr;
                // The share button and review mode exclude each other on small and medium windows,
                // so both present or both absent means the bar is out of date. Clearing built_ is
                // needed because rebuild would otherwise only refresh the sections, and the app
                // bar is not among them.
                if ((body_ == Body::Full || body_ == Body::Loading) && offered == isReviewMode()) {
                    built_ = false;
                    rebuild();
                }
            });
    // The page's load is queued before the sections' own lazy loads, which then see it running.
    QPointer<ProfilePage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->holder_)
            spawn(self->holder_->fetchProfile());
    });
    // This runs before the queued load, so a new holder gives the loading body. A shared holder
    // that was loaded earlier shows its full body first and turns to loading once the load starts.
    rebuild();
}

// A shared holder outlives the page, so its signals are cut here, before the rest of the page is
// torn down. An owned holder is deleted with the page's children.
ProfilePage::~ProfilePage()
{
    if (holder_ && !owned_)
        disconnect(holder_, nullptr, this, nullptr);
}

QString ProfilePage::titleText() const
{
    // The name is added only when a profile is really on show; a stored name is not used while the
    // load is running.
    if (!holder_ || holder_->isLoading || holder_->notFound || !holder_->profile)
        return QStringLiteral("V E L M O R A");
    return QStringLiteral("V E L M O R A - ") + holder_->profile->name.value_or(QString());
}

// Runs on each holder notification, so presence is sent again for later changes too. A profile
// with no name or an empty one sends nothing.
void ProfilePage::onHolderChanged()
{
    if (!holder_)
        return;
    // Presence: the shown profile's name once it is loaded (own and other profiles alike).
    if (!holder_->isLoading && !holder_->notFound && holder_->profile && holder_->profile->name &&
        !holder_->profile->name->isEmpty())
        spawn(DiscordActivityService::instance().showProfile(*holder_->profile->name));
    rebuild();
}

void ProfilePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Within a size class the layouts adapt by themselves; crossing into another needs different
    // sections and margins, so the body is built anew.
    if (profile_page_detail::sizeClass(width()) != builtSize_) {
        built_ = false;
        rebuild();
    }
    // The button is in no layout, so each resize has to move it.
    placeAddFriend();
}

// Needs to be called before pages are created: a page asks for the notifier once, in its
// constructor, while isOnReview is asked again each time an app bar is built.
void ProfilePage::setReviewModeSource(std::function<bool()> isOnReview, std::function<ChangeNotifier*()> notifier)
{
    profile_page_detail::reviewMode() = {std::move(isOnReview), std::move(notifier)};
}

bool ProfilePage::isReviewMode()
{
    const auto& source = profile_page_detail::reviewMode();
    return source.isOnReview && source.isOnReview();
}

// Brings the page in line with the holder. Callers that need a new body of the same kind, as after
// a size change, clear built_ first.
void ProfilePage::rebuild()
{
    if (!holder_)
        return;
    // The order matters: loading hides an earlier result, and not-found wins over blocked. An
    // unset isBlocked counts as not blocked.
    Body next = Body::Full;
    if (holder_->isLoading)
        next = Body::Loading;
    else if (holder_->notFound)
        next = Body::NotFound;
    else if (holder_->profile && holder_->profile->isBlocked == true)
        next = Body::Blocked;
    // The page's own title (the shell shows the top page's); a page shown alone names its window.
    setWindowTitle(titleText());
    // A page inside another window names that window only while visible, so a hidden page does not
    // overwrite the title of the one on top.
    if (isVisible() && window() && window() != this)
        window()->setWindowTitle(titleText());
    // Refreshing in place keeps the widgets, and with them the scroll position, which a new body
    // would lose. A new section type that follows the holder has to be added to this list.
    if (next == body_ && built_) {
        // The same body: its sections follow the holder.
        for (auto* s : findChildren<MainProfileInfo*>())
            s->refresh();
        for (auto* s : findChildren<UserCommentStats*>())
            s->refresh();
        for (auto* s : findChildren<FriendAndMyListButtonSection*>())
            s->refresh();
        for (auto* s : findChildren<LastCommentsSection*>())
            s->refresh();
        for (auto* s : findChildren<UserActivitySection*>())
            s->refresh();
        for (auto* s : findChildren<ProfileStatsCharts*>())
            s->refresh();
        placeAddFriend();
        return;
    }
    body_ = next;
    built_ = true;
    // Recorded with each new body, as resizeEvent compares the current width against it.
    builtSize_ = profile_page_detail::sizeClass(width());
    QWidget* page = nullptr;
    switch (body_) {
    case Body::Loading:
        page = buildLoading();
        break;
    case Body::NotFound: {
        page = new QWidget(this);
        auto* v = new QVBoxLayout(page);
        auto* bar = new QHBoxLayout;
        bar->addWidget(new AppBackButton(page));
        bar->addStretch(1);
        v->addLayout(bar);
        v->addWidget(new ResourceNotFoundBanner(QStringLiteral("Профиль не найден"), page), 1);
        break;
    }
    case Body::Blocked:
        page = new UserBlockedBanner(holder_, this);
        break;
    case Body::Full:
        page = buildFull();
        break;
    }
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    // The old body is deleted later, not at once, because this call may come from a click on one
    // of its own buttons. The new body is already current by then.
    if (current_)
        current_->deleteLater();
    current_ = page;
    // The new body would otherwise cover the button; this raises it again.
    placeAddFriend();
}

// Builds the top bar for the current width. Settings or the report and block menu appear only on
// small windows: settings on the own profile, the menu on another's when someone is signed in.
QWidget* ProfilePage::buildAppBar(bool own, QWidget* parent)
{
    const MyTheme& t = MyTheme::current();
    const qreal w = qreal(width());
    const bool small = SizeExtensions::isSm(w);
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("ProfileAppBar"));
    auto* outer = new QVBoxLayout(bar);
    outer->setContentsMargins(small ? 0 : kStripPadding, 0, small ? 0 : kStripPadding, 0);
    // Medium and large windows: a strip whose app bar stands at its bottom edge.
    outer->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(row);
    row->addWidget(new AppBackButton(bar));
    row->addStretch(1);
    // The button callbacks hold a QPointer, so a press after the holder is gone does nothing.
    QPointer<ProfileProvider> h = holder_;
    // The button's absence on large windows is intended here, and shareButton then returns null.
    if (!SizeExtensions::isLg(w) && !isReviewMode()) {
        auto* share = new KitIconButton(AppIcons::material(QStringLiteral("share")), 28, 48, [h] {
            if (h)
                h->shareUser();
        }, bar);
        share->setObjectName(QStringLiteral("ProfileShareButton"));
        // Held: the profile link alone.
        share->setOnLongPress([h, share] {
            if (h)
                h->shareUserHold(share);
        });
        share->setColor(t.foregroundColor);
        row->addWidget(share);
    }
    if (small) {
        if (own) {
            auto* settings = new KitIconButton(AppIcons::material(QStringLiteral("settings-rounded")), 24, 56, [] {
                spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/settings")));
            }, bar);
            settings->setObjectName(QStringLiteral("ProfileSettingsButton"));
            row->addWidget(settings);
        } else if (SharedPrefs::instance().user()) {
            auto* more = new ProfileMenuButton({{AppIcons::danger(), QStringLiteral("Report"), [h] {
                                                     if (h)
                                                         spawn(h->report());
                                                 }},
                                                {AppIcons::noEntry(), QStringLiteral("Block"), [h] {
                                                     if (h)
                                                         spawn(h->block());
                                                 }}},
                                               bar);
            row->addWidget(more);
        }
    }
    // The height is fixed because buildFrame's overlap is worked out from kStripHeight on medium
    // and large windows.
    bar->setFixedHeight(small ? kSmallBarHeight : kStripHeight);
    return bar;
}

// Arranges the sections in the order given and takes them all from their first parent, which the
// callers rely on when they delete it. The list is a copy, so removing entries here does not
// affect the caller.
QWidget* ProfilePage::buildFrame(QList<QWidget*> sections, const QString& backgroundLink, bool withBackground)
{
    const qreal w = qreal(width());
    const bool small = SizeExtensions::isSm(w);
    const bool large = SizeExtensions::isLg(w);
    const ProfileTitleWidgets& make = ProfileTitleWidgets::get();
    auto* page = new QWidget(this);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* box = new QWidget(page);
    box->setObjectName(QStringLiteral("ProfileFrame"));
    box->setMaximumWidth(small ? QWIDGETSIZE_MAX : large ? kLargeMaxWidth : kMediumMaxWidth);
    centre->addWidget(box, 1, Qt::AlignHCenter);
    // Backgrounds and content share cell 0,0 and so lie on top of each other; the scroll area is
    // added last to stand in front.
    auto* stack = new QGridLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    // One controller serves both the scroll area and the sliding background, so the two work from
    // the same scroll position.
    auto* scrollController = new SmoothScrollController(0.0, box);
    if (withBackground) {
        stack->addWidget(make.background(backgroundLink, box), 0, 0);
        stack->addWidget(make.slidingBackground(scrollController, box), 0, 0);
    }
    auto* scroll = new SmoothScrollArea(scrollController, Qt::Vertical, box);
    scroll->setObjectName(QStringLiteral("ProfileScroll"));
    scroll->setPhysics(SmoothScroll::physics());
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("ProfileColumn"));
    auto* col = new QVBoxLayout(column);
    col->setSpacing(0);
    if (small)
        col->setContentsMargins(0, 0, 0, 0);
    else if (large)
        col->setContentsMargins(40, 0, 80, 40);
    else
        col->setContentsMargins(20, 0, 20, 40);
    QList<QWidget*> side;
    // Wider windows: the avatar's crown leans up into the app bar's strip (as the strip's top is
    // empty), so the profile's head starts where the strip ends instead of a crown's height lower.
    if (!small && sections.size() > 1 && sections[0]->objectName() == QLatin1String("ProfileAppBar") &&
        qobject_cast<MainProfileInfo*>(sections[1])) {
        // Taken out of the list so that the loop below does not add them a second time.
        QWidget* bar = sections.takeFirst();
        QWidget* info = sections.takeFirst();
        auto* head = new QWidget(column);
        head->setObjectName(QStringLiteral("ProfileHead"));
        auto* overlap = new QGridLayout(head);
        overlap->setContentsMargins(0, 0, 0, 0);
        auto* below = new QVBoxLayout;
        below->setContentsMargins(0, 0, 0, 0);
        // Starts the info higher by the room of the crown. With a strip of 100 and a crown of 30,
        // for example, it would begin at 70 and the part under the crown at 100.
        below->addSpacing(kStripHeight - MainProfileInfo::crownRoomFor(kLargeAvatar));
        info->setParent(head);
        below->addWidget(info);
        overlap->addLayout(below, 0, 0);
        bar->setParent(head);
        overlap->addWidget(bar, 0, 0, Qt::AlignTop);
        // The two overlap in one grid cell, so the bar has to be on top for its buttons to receive
        // clicks.
        bar->raise();
        col->addWidget(head);
    }
    for (QWidget* s : sections) {
        // The placeholder is known only by its object name. Matching both keeps the loading and
        // full bodies in the same columns; a renamed placeholder would fall into the main column.
        const bool isSide = qobject_cast<FriendAndMyListButtonSection*>(s) || s->objectName() == QLatin1String("ButtonsPlaceholder");
        // On small and medium windows the side section keeps its place among the others.
        if (large && isSide) {
            side << s;
            continue;
        }
        s->setParent(column);
        col->addWidget(s);
    }
    // Room at the end for the round add-friend button, which floats over the page's bottom corner.
    if (!large)
        col->addSpacing(kAddFriendSize + kAddFriendMargin);
    col->addStretch(1);
    scroll->setContent(column);
    if (!large) {
        stack->addWidget(scroll, 0, 0);
        return page;
    }
    // Large: the main column, then the side column (at most 420 wide), then a 40-wide gap.
    auto* row = new QWidget(box);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    // Both columns have stretch 1, but the side one stops at kSideMaxWidth, and the main column
    // takes the width left over.
    h->addWidget(scroll, 1);
    auto* sideColumn = new QWidget(row);
    sideColumn->setObjectName(QStringLiteral("ProfileSideColumn"));
    sideColumn->setMaximumWidth(kSideMaxWidth);
    auto* sv = new QVBoxLayout(sideColumn);
    sv->setContentsMargins(10, 120, 0, 20);
    sv->setSpacing(30);
    for (QWidget* s : side) {
        s->setParent(sideColumn);
        sv->addWidget(s);
    }
    sv->addStretch(1);
    h->addWidget(sideColumn, 1);
    h->addSpacing(40);
    stack->addWidget(row, 0, 0);
    return page;
}

// Creates the sections for a loaded profile, in the order they appear on the page. An absent
// background link is passed as an empty string.
QWidget* ProfilePage::buildFull()
{
    const qreal w = qreal(width());
    const bool large = SizeExtensions::isLg(w);
    const bool own = !holder_->isOtherProfile();
    QList<QWidget*> sections;
    auto* scratch = new QWidget(this); // the sections' first parent: the window's size class is read through it
    sections << buildAppBar(own, scratch) << new MainProfileInfo(holder_, scratch) << new UserCommentStats(holder_, scratch)
             << new FriendAndMyListButtonSection(holder_, own, large, scratch) << new LastCommentsSection(holder_, scratch)
             << new UserActivitySection(holder_, scratch) << new ProfileStatsCharts(holder_, scratch);
    QWidget* page = buildFrame(sections, holder_->profile ? holder_->profile->fullScreenshotLink.value_or(QString()) : QString(),
                               true);
    // buildFrame has moved each section to a new parent by now; one still under scratch would be
    // destroyed with it.
    delete scratch;
    return page;
}

// Follows the section order of buildFull, so the page keeps its shape when the data arrives. The
// holder already knows the user's id, so the bar can tell an own profile from another's before the
// load ends. No background is drawn.
QWidget* ProfilePage::buildLoading()
{
    const bool own = !holder_->isOtherProfile();
    auto* scratch = new QWidget(this);
    QList<QWidget*> sections;
    sections << buildAppBar(own, scratch) << new MainProfileInfoPlaceholder(scratch)
             << new UserCommentStatsPlaceholder(scratch)
             << new FriendAndMyListButtonSectionPlaceholder(holder_, own, SizeExtensions::isLg(qreal(width())), scratch)
             << new SectionTilePlaceholder(AppIcons::material(QStringLiteral("comment")),
                                           QStringLiteral("Последние комментарии"), scratch)
             << new SectionTilePlaceholder(AppIcons::material(QStringLiteral("calendar")), QStringLiteral("Активность"),
                                           scratch)
             << new ProfileStatsChartsPlaceholder(scratch);
    QWidget* page = buildFrame(sections, QString(), false);
    delete scratch;
    return page;
}

// Creates the button on first use and keeps it across body changes, as its parent is the page
// itself. It shows only over a full body, when canAddFriend allows it, and not on large windows.
void ProfilePage::placeAddFriend()
{
    if (!addFriend_) {
        QPointer<ProfileProvider> holder = holder_;
        addFriend_ = new ProfileAddFriendButton([holder] {
            if (holder)
                spawn(holder->addFriend());
        }, this);
    }
    addFriend_->setVisible(body_ == Body::Full && holder_ && holder_->canAddFriend() && !SizeExtensions::isLg(qreal(width())));
    // Keeps the button in the bottom right corner. A page narrower or lower than the button and
    // its margin gives 0 instead of a negative position.
    addFriend_->move(qMax(0, width() - kAddFriendSize - kAddFriendMargin), qMax(0, height() - kAddFriendSize - kAddFriendMargin));
    addFriend_->raise();
}

// The button exists from the constructor on but may be hidden, so a non-null result does not mean
// it is on show.
QWidget* ProfilePage::addFriendButton() const
{
    return addFriend_;
}

// Searches the current body only, so a button in an old body still waiting for deletion is not
// found. The review-mode handler takes null to mean that sharing is not offered.
QWidget* ProfilePage::shareButton() const
{
    return current_ ? current_->findChild<QWidget*>(QStringLiteral("ProfileShareButton")) : nullptr;
}

QWidget* ProfilePage::settingsButton() const
{
    return current_ ? current_->findChild<QWidget*>(QStringLiteral("ProfileSettingsButton")) : nullptr;
}

ProfileMenuButton* ProfilePage::menuButton() const
{
    return current_ ? current_->findChild<ProfileMenuButton*>(QStringLiteral("ProfileMenuButton")) : nullptr;
}
