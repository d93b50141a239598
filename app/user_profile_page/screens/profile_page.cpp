#include "user_profile_page/screens/profile_page.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/app_back_button.h"
#include "components/banners/banners.h"
#include "components/buttons/kit_icon_button.h"
#include "components/icons/app_icons.h"
#include "components/kit_text.h"
#include "navigation/global_navigator.h"
#include "user_profile_page/providers/profile_provider.h"
#include "user_profile_page/widgets/activity/user_activity_section.h"
#include "user_profile_page/widgets/charts/profile_stats_charts.h"
#include "user_profile_page/widgets/profile_image.h"
#include "user_profile_page/widgets/profile_sections.h"
#include "utils/async.h"
#include "utils/discord_activity_service.h"
#include "utils/my_theme.h"
#include "utils/shared_prefs.h"
#include "utils/size_extensions.h"

namespace profile_page_detail {
QString sizeClass(qreal width)
{
    return SizeExtensions::isSm(width) ? QStringLiteral("sm") : SizeExtensions::isLg(width) ? QStringLiteral("lg") : QStringLiteral("md");
}
} // namespace profile_page_detail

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
    rebuild();
    QPointer<ProfilePage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->holder_)
            spawn(self->holder_->fetchProfile());
    });
}

ProfilePage::~ProfilePage()
{
    if (holder_ && !owned_)
        disconnect(holder_, nullptr, this, nullptr);
}

QString ProfilePage::titleText() const
{
    if (!holder_ || holder_->isLoading || holder_->notFound || !holder_->profile)
        return QStringLiteral("V E L M O R A");
    return QStringLiteral("V E L M O R A - ") + holder_->profile->name.value_or(QString());
}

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
    if (profile_page_detail::sizeClass(width()) != builtSize_) {
        built_ = false;
        rebuild();
    }
}

void ProfilePage::rebuild()
{
    if (!holder_)
        return;
    Body next = Body::Full;
    if (holder_->isLoading)
        next = Body::Loading;
    else if (holder_->notFound)
        next = Body::NotFound;
    else if (holder_->profile && holder_->profile->isBlocked == true)
        next = Body::Blocked;
    if (isVisible() && window())
        window()->setWindowTitle(titleText());
    if (next == body_ && built_) {
        // The same body: its sections follow the holder.
        for (auto* s : findChildren<MainProfileInfo*>())
            s->refresh();
        for (auto* s : findChildren<UserCommentStats*>())
            s->refresh();
        for (auto* s : findChildren<LastCommentsSection*>())
            s->refresh();
        for (auto* s : findChildren<UserActivitySection*>())
            s->refresh();
        for (auto* s : findChildren<ProfileStatsCharts*>())
            s->refresh();
        if (addFriend_)
            addFriend_->setVisible(holder_->canAddFriend() && !SizeExtensions::isLg(qreal(width())));
        return;
    }
    body_ = next;
    built_ = true;
    builtSize_ = profile_page_detail::sizeClass(width());
    QWidget* page = nullptr;
    switch (body_) {
    case Body::Loading: {
        page = new QWidget(this);
        auto* v = new QVBoxLayout(page);
        v->addWidget(buildAppBar(!holder_->isOtherProfile(), page));
        const bool small = SizeExtensions::isSm(qreal(width()));
        v->addWidget(new ProfileImagePlaceholder(small ? 130 : 240, small ? 3 : 4, page),
                     0, small ? Qt::AlignHCenter : Qt::AlignLeft);
        v->addStretch(1);
        break;
    }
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
    if (current_)
        current_->deleteLater();
    current_ = page;
}

QWidget* ProfilePage::buildAppBar(bool own, QWidget* parent)
{
    const MyTheme& t = MyTheme::current();
    const qreal w = qreal(width());
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("ProfileAppBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(5, 0, 5, 0);
    row->addWidget(new AppBackButton(bar));
    row->addStretch(1);
    QPointer<ProfileProvider> h = holder_;
    const bool reviewMode = false;
    if (!SizeExtensions::isLg(w) && !reviewMode) {
        auto* share = new KitIconButton(AppIcons::material(QStringLiteral("share")), 28, 48, [h] {
            if (h)
                h->shareUser();
        }, bar);
        share->setObjectName(QStringLiteral("ProfileShareButton"));
        share->setColor(t.foregroundColor);
        row->addWidget(share);
    }
    if (SizeExtensions::isSm(w)) {
        if (own) {
            auto* settings = new KitIconButton(AppIcons::material(QStringLiteral("settings-rounded")), 24, 56, [] {
                spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/settings")));
            }, bar);
            settings->setObjectName(QStringLiteral("ProfileSettingsButton"));
            row->addWidget(settings);
        } else if (SharedPrefs::instance().user()) {
            auto* more = new QToolButton(bar);
            more->setObjectName(QStringLiteral("ProfileMenuButton"));
            more->setText(QStringLiteral("⋮"));
            more->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(more);
            menu->addAction(QStringLiteral("Report"), bar, [h] {
                if (h)
                    spawn(h->report());
            });
            menu->addAction(QStringLiteral("Block"), bar, [h] {
                if (h)
                    spawn(h->block());
            });
            more->setMenu(menu);
            row->addWidget(more);
        }
    }
    bar->setFixedHeight(SizeExtensions::isSm(w) ? 56 : 115);
    return bar;
}

QWidget* ProfilePage::buildFull()
{
    const qreal w = qreal(width());
    const bool large = SizeExtensions::isLg(w);
    const bool own = !holder_->isOtherProfile();
    auto* page = new QWidget(this);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(buildAppBar(own, page));
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* h = new QHBoxLayout(content);
    auto* main = new QVBoxLayout;
    main->addWidget(new MainProfileInfo(holder_, content));
    main->addWidget(new UserCommentStats(holder_, content));
    if (!large)
        main->addWidget(new FriendAndMyListButtonSection(holder_, own, false, content));
    main->addWidget(new LastCommentsSection(holder_, content));
    main->addWidget(new UserActivitySection(holder_, content));
    main->addWidget(new ProfileStatsCharts(holder_, content));
    main->addStretch(1);
    h->addLayout(main, 1);
    if (large) {
        auto* side = new FriendAndMyListButtonSection(holder_, own, true, content);
        side->setMaximumWidth(420);
        side->setContentsMargins(10, 120, 0, 20);
        h->addWidget(side, 0, Qt::AlignTop);
        h->addSpacing(40);
    }
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    QPointer<ProfileProvider> holder = holder_;
    addFriend_ = new KitIconButton(AppIcons::material(QStringLiteral("person-add")), 28, 56, [holder] {
        if (holder)
            spawn(holder->addFriend());
    }, page);
    addFriend_->setObjectName(QStringLiteral("ProfileAddFriendButton"));
    addFriend_->setColor(MyTheme::current().accentColor);
    addFriend_->setVisible(holder_->canAddFriend() && !large);
    addFriend_->move(qMax(0, width() - 56 - 20), qMax(0, height() - 56 - 20));
    addFriend_->raise();
    return page;
}

QWidget* ProfilePage::addFriendButton() const
{
    return addFriend_;
}

QWidget* ProfilePage::shareButton() const
{
    return current_ ? current_->findChild<QWidget*>(QStringLiteral("ProfileShareButton")) : nullptr;
}

QWidget* ProfilePage::settingsButton() const
{
    return current_ ? current_->findChild<QWidget*>(QStringLiteral("ProfileSettingsButton")) : nullptr;
}

QToolButton* ProfilePage::menuButton() const
{
    return current_ ? current_->findChild<QToolButton*>(QStringLiteral("ProfileMenuButton")) : nullptr;
}
