#pragma once
// Registers the offline library's screens: the library ("/downloads"), a folder ("/folder") and the
// offline player ("/offlinePlayer").
void registerOfflineLibraryScreens();
