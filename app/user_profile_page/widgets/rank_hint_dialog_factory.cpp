// The catalogue's rank ladder dialog over the backend: the ladder comes from the profile service.
#include "components/dialogs/dialogs.h"
#include "components/dialogs/rank_hint_dialog.h"
#include "user_profile_page/profile_service.h"

namespace rank_hint_dialog_factory_detail {
QCoro::Task<std::optional<QList<UserRank>>> fetchRanks()
{
    ProfileService service;
    co_return co_await service.getRanks();
}
} // namespace rank_hint_dialog_factory_detail

RankHintDialog* Dialogs::rankHintDialog()
{
    return new RankHintDialog(&rank_hint_dialog_factory_detail::fetchRanks);
}
