/*
 * Holds the paged user list and switches bans on and off. A reload and the paging rule both fetch
 * through fetchUsers, and a generation number keeps outdated pages, and ban answers from before a
 * reload, away from the current list.
 */
#include "admin_page/providers/admin_users_provider.h"

#include "admin_page/services/administration_service.h"

AdminUsersProvider::AdminUsersProvider(std::unique_ptr<AdministrationService> service, QObject* parent)
    : ChangeNotifier(parent), service_(service ? std::move(service) : std::make_unique<AdministrationService>())
{
    setScroll();
    spawn(loadUsers());
}

AdminUsersProvider::~AdminUsersProvider() = default;

AdminUser* AdminUsersProvider::find(qint64 userId)
{
    for (AdminUser& user : users_)
        if (user.userId == userId)
            return &user;
    return nullptr;
}

QCoro::Task<void> AdminUsersProvider::loadUsers()
{
    ++generation_;
    skip = 0;
    users_.clear();
    co_await fetchUsers(0);
}

QCoro::Task<void> AdminUsersProvider::loadMore()
{
    if (isLoading_)
        co_return;
    co_await fetchUsers(skip);
}

QCoro::Task<void> AdminUsersProvider::fetchUsers(int from)
{
    const AliveWatcher alive = alive_.watch();
    const quint64 generation = generation_;
    isLoading_ = true;
    notifyListeners();
    auto page = co_await service_->getUsers(from);
    // On a generation mismatch isLoading_ stays set, because the newer load is still running and
    // will clear it.
    if (!alive || generation != generation_)
        co_return; // a reload replaced this list meanwhile
    if (page)
        users_ += *page;
    isLoading_ = false;
    notifyListeners();
}

QCoro::Task<void> AdminUsersProvider::toggleBan(qint64 userId)
{
    // This pointer is good only until the first wait: a page or reload can move the entries, so
    // the user is looked up again afterwards.
    AdminUser* user = find(userId);
    if (!user || user->isBusy)
        co_return;
    const AliveWatcher alive = alive_.watch();
    const quint64 generation = generation_;
    // Picks the request and later gives the new state: a user banned before the call ends up not
    // banned if it succeeds.
    const bool wasBanned = user->banned;
    user->isBusy = true;
    notifyListeners();
    bool done = false;
    if (wasBanned)
        done = co_await service_->unbanUser(userId);
    else
        done = co_await service_->banUser(userId);
    if (!alive)
        co_return;
    // The list may have been reloaded meanwhile: the fresh entry already shows the backend's state.
    if (generation == generation_)
        if (AdminUser* now = find(userId)) {
            if (done)
                now->banned = !wasBanned;
            now->isBusy = false;
        }
    notifyListeners();
}
