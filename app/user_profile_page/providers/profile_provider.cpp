#include "user_profile_page/providers/profile_provider.h"

#include "utils/shared_prefs.h"

QCoro::Task<void> ProfileProvider::fetchProfile(bool fresh)
{
    if (fresh || !profileId_) {
        if (const auto user = SharedPrefs::instance().user()) {
            profileId_ = user->userId;
            notifyListeners();
        }
    }
    co_return;
}

void ProfileProvider::clear()
{
    profileId_.reset();
    notifyListeners();
}
