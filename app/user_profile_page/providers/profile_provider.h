#pragma once
// The app-lifetime holder of the signed-in user's own profile. Profile pages, statistics and the
// profile request arrive with the profile subsystem; until then the holder only seeds the held
// profile id from the stored user (what the session compares on sign-in).
#include <QCoroTask>
#include <optional>

#include "utils/change_notifier.h"

class ProfileProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit ProfileProvider(QObject* parent = nullptr) : ChangeNotifier(parent) {}

    // The held profile's id, if any.
    std::optional<qint64> profileId() const { return profileId_; }
    QCoro::Task<void> fetchProfile(bool fresh = false);
    void clear();

private:
    std::optional<qint64> profileId_;
};
