#pragma once
// Installs the friends screens into the route table: the own friends ("/friendsList"), another
// user's friends ("/friendsList/<id>"), the user search ("/friendsFinder") and the friends'
// title suggestions ("/friendSuggests").
void registerFriendsScreens();
