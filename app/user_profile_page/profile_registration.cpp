#include "user_profile_page/profile_registration.h"

#include "anime_description_page/widgets/comments/comment_text.h"
#include "components/kit_text.h"
#include "navigation/screen_registry.h"
#include "navigation/side_nav_bar.h"
#include "provider_container.h"
#include "user_profile_page/screens/profile_page.h"
#include "user_profile_page/providers/profile_provider.h"
#include "user_profile_page/widgets/profile_image.h"
#include "user_profile_page/widgets/profile_sections.h"
#include "utils/my_theme.h"
#include "utils/api_service.h"
#include "utils/shared_prefs.h"

void registerProfileScreens()
{
    ScreenRegistry::setBuilder(RouteScreen::ProfilePage, [](const ScreenSpec& spec, QWidget*) -> QWidget* {
        return new ProfilePage(spec.id, providers().userProfileProvider());
    });
    // The last comments show their text through the comment markup (a spoiler stays hidden).
    LastCommentsSection::setCommentTextFactory([](const QString& text, bool spoiler, QWidget* parent) -> QWidget* {
        if (spoiler)
            return new KitText(QStringLiteral("Спойлер"), MyTheme::current().secondaryTextStyle, Qt::AlignLeft, 1, parent);
        auto* shown = new CommentText(parent);
        shown->setText(text);
        return shown;
    });
    // The side bar's profile entry shows the square avatar (the entry itself takes the taps).
    SideNavBar::setAvatarFactory([](const User& user, QWidget* parent) -> QWidget* {
        return new RectangularProfileImage(user.image, 40, 40, 1, user.rank, {}, parent);
    });
}
