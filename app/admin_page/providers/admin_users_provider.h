#pragma once
// The console's user list: all users, newest first, 100 a page, and the ban toggle. Made when the
// users page is built and dropped when it leaves the screen.
//
// A failed page keeps the list as it is and clears the loading flag, without a message. Each full
// load starts a new generation: a page that lands after a reload (or after the page has left) is
// dropped, so nothing appears twice. A ban or unban runs once per user at a time; a failure leaves
// the user as shown and ready for another try.
#include <QCoroTask>
#include <QList>
#include <memory>

#include "admin_page/models/admin_user.h"
#include "admin_page/services/administration_service.h"
#include "components/infinite_scroll.h"
#include "utils/async.h"
#include "utils/change_notifier.h"


class AdminUsersProvider : public ChangeNotifier, public InfiniteScroll {
    Q_OBJECT
public:
    // Starts loading the first page. `service` null: its own AdministrationService.
    explicit AdminUsersProvider(std::unique_ptr<AdministrationService> service = nullptr, QObject* parent = nullptr);
    ~AdminUsersProvider() override;

    const QList<AdminUser>& users() const { return users_; }
    bool isLoading() const { return isLoading_; }
    int length() const override { return int(users_.size()); }

    // Empties the list and loads the first page again.
    QCoro::Task<void> loadUsers();
    // The paging rule's next page (from `skip`, which the rule has advanced); ignored while a page
    // of the current generation is loading.
    QCoro::Task<void> loadMore() override;
    // Bans a user for 7 days (POST "Ban"), or lifts a ban (DELETE "Ban"); on success the user's
    // `banned` flips. Ignored for an unknown user or one whose request runs.
    QCoro::Task<void> toggleBan(qint64 userId);

private:
    QCoro::Task<void> fetchUsers(int from);
    AdminUser* find(qint64 userId);

    std::unique_ptr<AdministrationService> service_;
    QList<AdminUser> users_;
    bool isLoading_ = true;
    quint64 generation_ = 0;
    AliveFlag alive_;
};
