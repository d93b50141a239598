#pragma once
// Registers the builders of the sign-in screens with the screen registry: the sign-in hub
// ("/auth"), the login page ("/login"), the registration page ("/registration") and the VK web
// callback page ("/auth/vk/callback"). Called once at start-up, before the root navigator exists.
void registerAuthorizationScreens();
