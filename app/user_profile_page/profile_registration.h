#pragma once
// Installs the profile's screen ("/profile", "/profile/<id>") in the route table's screen registry,
// the title-page parts the profile shows (posters, backgrounds, collapsible tiles, stat boxes, the
// full-screen picture, comment text) and the friend request the profile's add-friend button sends.
void registerProfileScreens();

// The friend request of the profile's add-friend button: POST "AddPendingFriend" with "userId"
// (the signed-in id) and "friendId", body null; true on status 200.
#include <QCoroTask>
QCoro::Task<bool> sendProfileFriendRequest(qint64 friendId);
