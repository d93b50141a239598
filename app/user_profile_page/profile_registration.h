#pragma once
// Installs the profile's screen ("/profile", "/profile/<id>") in the route table's screen registry,
// the side bar's avatar and the comment text the profile's last comments show. The friend request
// of the add-friend button is installed by the shell (it goes through the friends service).
void registerProfileScreens();
