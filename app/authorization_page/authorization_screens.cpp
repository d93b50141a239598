/*
 * Tells the screen registry how to make each sign-in page, one builder per RouteScreen value.
 */
#include "authorization_page/authorization_screens.h"

#include "authorization_page/auth_page.h"
#include "authorization_page/login_page.h"
#include "authorization_page/registration_page.h"
#include "authorization_page/vk_web_callback_page.h"
#include "navigation/screen_registry.h"

// The builders ignore the parent they are offered and return a new page without one, so whoever
// asks for the page has to place it.
void registerAuthorizationScreens()
{
    ScreenRegistry::setBuilder(RouteScreen::AuthPage, [](const ScreenSpec&, QWidget*) { return new AuthPage; });
    ScreenRegistry::setBuilder(RouteScreen::LoginPage, [](const ScreenSpec&, QWidget*) { return new LoginPage; });
    ScreenRegistry::setBuilder(RouteScreen::RegistrationPage,
                               [](const ScreenSpec&, QWidget*) { return new RegistrationPage; });
    // The only builder here that reads its spec: the page needs the callback's query.
    ScreenRegistry::setBuilder(RouteScreen::VkWebCallbackPage,
                               [](const ScreenSpec& spec, QWidget*) { return new VkWebCallbackPage(spec.callbackQuery); });
}
