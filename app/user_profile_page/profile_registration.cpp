/*
 * Connects the profile to widgets and providers it does not include itself, by handing over
 * factories as lambdas. registerProfileScreens constructs no widget: it passes on the title page's
 * widget set, the review-mode source, the page builder, the comment text factory and the side
 * bar's avatar factory, and the widgets come into being when those are called. Providers are
 * likewise looked up inside the lambdas, so each call asks the container afresh.
 */
#include "user_profile_page/profile_registration.h"

#include <QPointer>

#include "admin_page/providers/app_on_review_status_provider.h"
#include "anime_description_page/widgets/anime_poster.h"
#include "anime_description_page/widgets/app_expansion_tile.h"
#include "anime_description_page/widgets/comments/comment_alerts.h"
#include "anime_description_page/widgets/comments/comment_text.h"
#include "anime_description_page/widgets/description_layout.h"
#include "anime_description_page/widgets/description_sections.h"
#include "anime_description_page/widgets/image_viewers.h"
#include "anime_description_page/widgets/text_placeholder.h"
#include "navigation/screen_registry.h"
#include "navigation/side_nav_bar.h"
#include "provider_container.h"
#include "user_profile_page/screens/profile_page.h"
#include "user_profile_page/providers/profile_provider.h"
#include "user_profile_page/widgets/profile_image.h"
#include "user_profile_page/widgets/profile_sections.h"
#include "user_profile_page/widgets/profile_title_widgets.h"
#include "utils/api_service.h"
#include "utils/shared_prefs.h"

namespace profile_registration_detail {

// The title page's widgets, handed to the profile's sections (the profile cannot include them).
ProfileTitleWidgets titleWidgets()
{
    ProfileTitleWidgets w;
    w.infoBox = [](const AppIconData& icon, const QString& label, const QString& value, std::optional<QColor> iconColor,
                   int height, QWidget* parent) -> QWidget* {
        // The icon goes in through setIcon after construction, and an absent colour is passed on
        // as absent.
        auto* box = new InfoBox(label, value, std::nullopt, height, std::nullopt, parent);
        box->setIcon(icon, iconColor);
        return box;
    };
    w.expansionTile = [](const ProfileTileSpec& spec, QWidget* parent) -> QWidget* {
        AppExpansionTileOptions o;
        o.leading = spec.icon;
        o.title = spec.title;
        o.onExpansionChanged = spec.onExpansionChanged;
        // The maker is copied into the closure because spec is only a reference for the duration
        // of this call, while the tile may ask for its children later. Without content, children
        // stays unset, so no empty function can be called.
        if (spec.content)
            o.children = [make = spec.content]() -> QList<QWidget*> { return {make()}; };
        o.headerHeight = spec.headerHeight;
        o.translucentHeader = spec.translucent;
        return new AppExpansionTile(std::move(o), parent);
    };
    w.poster = [](const QString& link, QWidget* parent) -> QWidget* { return new AnimePoster(nullptr, link, 0, parent); };
    w.background = [](const QString& link, QWidget* parent) -> QWidget* { return new AnimeBackground(link, parent); };
    w.slidingBackground = [](ScrollController* scroll, QWidget* parent) -> QWidget* {
        return new SlidingBackground(scroll, parent);
    };
    w.openFullScreen = [](const QString& imageUrl, const QString& heroTag) {
        openFullScreenViewer(new ImageFullScreen(imageUrl, heroTag));
    };
    w.textPlaceholder = [](const QString& text, qreal fontSize, QWidget* parent) -> QWidget* {
        return new TextPlaceholder(text, fontSize, std::nullopt, parent);
    };
    return w;
}

} // namespace profile_registration_detail

void registerProfileScreens()
{
    ProfileTitleWidgets::install(profile_registration_detail::titleWidgets());
    // While a store reviews the build the profile offers no share icon.
    ProfilePage::setReviewModeSource([] { return providers().appOnReviewStatusRiverpod()->isOnReview(); },
                                     []() -> ChangeNotifier* { return providers().appOnReviewStatusRiverpod(); });
    // The parent offered to the builder is ignored: the page is created without one, and whoever
    // asked for it has to place and own it.
    ScreenRegistry::setBuilder(RouteScreen::ProfilePage, [](const ScreenSpec& spec, QWidget*) -> QWidget* {
        return new ProfilePage(spec.id, providers().userProfileProvider());
    });
    // The last comments show their text through the comment markup; a spoiler lies under the
    // spoiler cover until a click on the cover reveals it.
    LastCommentsSection::setCommentTextFactory([](const QString& text, bool spoiler, QWidget* parent) -> QWidget* {
        auto* shown = new CommentText(parent);
        shown->setText(text);
        if (!spoiler)
            return shown;
        // The caller gets one widget either way: the bare text, or the cover that was given the
        // text. The cover is therefore what must go into the layout for a spoiler, not the text.
        auto* cover = new SpoilerAlert({}, shown, false, parent);
        cover->setObjectName(QStringLiteral("spoilerAlert"));
        QPointer<SpoilerAlert> self = cover;
        // The callback needs the cover's own pointer, so it can be set only after construction.
        // QPointer turns null when the cover is destroyed, which makes a late reveal do nothing
        // instead of touching a deleted widget.
        cover->setOnReveal([self] {
            if (self)
                self->setRevealed(true);
        });
        return cover;
    });
    // The side bar's profile entry shows the square avatar (the entry itself takes the taps).
    SideNavBar::setAvatarFactory([](const User& user, QWidget* parent) -> QWidget* {
        return new RectangularProfileImage(user.image, 40, 40, 1, user.rank, {}, parent);
    });
}
