#pragma once
// Installs the builders of the administration console ("/adminka", RouteScreen::AdminPage) and of
// the donation page on its own ("/donatePay", RouteScreen::DonatePayPage). The route table builds
// either only for a stored administrator; the backend authorises every console request itself.
void registerAdminScreens();
