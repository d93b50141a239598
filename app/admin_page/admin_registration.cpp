/*
 * Connects the administration area to the app by registering how its parts are built.
 * registerAdminScreens installs a factory for the moderation feed's comment calls and one builder
 * for each of two routes; nothing is created until a factory or builder is called. It has to run
 * before a moderation feed is made, because AdminCommentsProvider asks for its comment calls once,
 * in its constructor.
 */
#include "admin_page/admin_registration.h"

#include <QVBoxLayout>

#include "admin_page/screens/admin_page.h"
#include "admin_page/screens/donate_pay_admin_screen.h"
#include "admin_page/services/comment_moderation_calls.h"
#include "anime_description_page/services/comment_service.h"
#include "navigation/responsive_scaffold.h"
#include "navigation/screen_registry.h"

namespace admin_registration_detail {

// The moderation feed's comment actions, answered by the comments client.
class CommentServiceModeration : public CommentModerationCalls {
public:
    QCoro::Task<bool> editComment(qint64 id, qint64 animeId, QString text, bool containsSpoilers, qint64 parentId,
                                  qint64 authorId) override
    {
        co_return co_await service_.editComment(id, animeId, std::move(text), containsSpoilers, parentId, authorId);
    }
    QCoro::Task<bool> addReply(qint64 parentId, qint64 animeId, QString text, bool containsSpoilers) override
    {
        // The feed needs a yes or no, so the response is reduced to its status: a reply with a
        // status other than kOk counts as failed.
        const HttpResponse r = co_await service_.addReply(parentId, animeId, std::move(text), containsSpoilers);
        co_return r.statusCode == CommentService::kOk;
    }
    QCoro::Task<bool> deleteComment(qint64 id) override { co_return co_await service_.deleteComment(id); }

private:
    CommentService service_;
};

// The donation page alone: the back control over the donation screen.
QWidget* donatePayPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("DonatePayPage"));
    page->setWindowTitle(QStringLiteral("V E L M O R A"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // The top margin keeps the first kHeight pixels of the body free for the app bar, so the
    // donation screen starts below it.
    column->setContentsMargins(0, AppAppBar::kHeight, 0, 0);
    column->addWidget(new DonatePayAdminScreen);
    auto* scaffold = new ResponsiveScaffold(new AppAppBar(nullptr, new QWidget), body, nullptr, nullptr, page);
    auto* root = new QVBoxLayout(page);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scaffold);
    // The page has no parent here, so the caller takes ownership; deleting it also deletes the
    // scaffold.
    return page;
}

} // namespace admin_registration_detail

void registerAdminScreens()
{
    // The lambda makes a new object on each call, so two feeds do not share one CommentService.
    CommentModerationCalls::setFactory([] { return std::make_unique<admin_registration_detail::CommentServiceModeration>(); });
    ScreenRegistry::setBuilder(RouteScreen::AdminPage, [](const ScreenSpec&, QWidget*) -> QWidget* { return new AdminPage; });
    ScreenRegistry::setBuilder(RouteScreen::DonatePayPage,
                               [](const ScreenSpec&, QWidget*) -> QWidget* { return admin_registration_detail::donatePayPage(); });
}
