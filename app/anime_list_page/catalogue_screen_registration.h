#pragma once
// Sets the screen builders of the catalogue screens: the catalogue's own pages and end drawer, and
// the screens reached from its tabs (user lists, seasons, calendar, logs, suggester), registered
// here so that no catalogue folder includes another's screens.
void registerCatalogueScreens();
