#include "admin_page/admin_registration.h"

#include <QVBoxLayout>

#include "admin_page/screens/admin_page.h"
#include "admin_page/screens/donate_pay_admin_screen.h"
#include "navigation/responsive_scaffold.h"
#include "navigation/screen_registry.h"

namespace admin_registration_detail {

// The donation page alone: the back control over the donation screen.
QWidget* donatePayPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("DonatePayPage"));
    page->setWindowTitle(QStringLiteral("V E L M O R A"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, AppAppBar::kHeight, 0, 0);
    column->addWidget(new DonatePayAdminScreen);
    auto* scaffold = new ResponsiveScaffold(new AppAppBar(nullptr, new QWidget), body, nullptr, nullptr, page);
    auto* root = new QVBoxLayout(page);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scaffold);
    return page;
}

} // namespace admin_registration_detail

void registerAdminScreens()
{
    ScreenRegistry::setBuilder(RouteScreen::AdminPage, [](const ScreenSpec&, QWidget*) -> QWidget* { return new AdminPage; });
    ScreenRegistry::setBuilder(RouteScreen::DonatePayPage,
                               [](const ScreenSpec&, QWidget*) -> QWidget* { return admin_registration_detail::donatePayPage(); });
}
