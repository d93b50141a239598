#pragma once
// The friends lists holder. Friends, requests and search arrive with the profile and friends
// subsystem; until then the lists are empty.
#include "utils/change_notifier.h"

class FriendsListProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit FriendsListProvider(QObject* parent = nullptr) : ChangeNotifier(parent) {}
};
