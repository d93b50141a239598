/*
 * Keeps one process-wide factory, through which the feed obtains its comment calls without knowing
 * the class behind them.
 */
#include "admin_page/services/comment_moderation_calls.h"

namespace comment_moderation_calls_detail {

CommentModerationCalls::Factory& factory()
{
    // Built on first use, so setFactory works even during static initialisation.
    static CommentModerationCalls::Factory f;
    return f;
}

} // namespace comment_moderation_calls_detail

void CommentModerationCalls::setFactory(Factory factory)
{
    comment_moderation_calls_detail::factory() = std::move(factory);
}

std::unique_ptr<CommentModerationCalls> CommentModerationCalls::make()
{
    const Factory& f = comment_moderation_calls_detail::factory();
    // An empty std::function would throw when called; callers get a null pointer instead and must
    // check for it.
    return f ? f() : nullptr;
}
