#pragma once
// The profile page as a user opens it, shared by the page and screenshot tests: the page of user
// `id` at `size`, in a window of its own painted in the theme's background (or inside the
// navigation window, whose navigator then records the routes the page pushes), over an own-profile
// holder of its own. The profile's answers are the test's: set them before opening.
#include <QPalette>
#include <QWidget>

#include "profile_fixture.h"
#include "user_profile_page/providers/profile_provider.h"
#include "user_profile_page/screens/profile_page.h"
#include "utils/my_theme.h"

namespace profiletest {

class ShownProfile {
public:
    ShownProfile(qint64 id, QSize size, QWidget* host = nullptr) : window(host ? host : &ownWindow_)
    {
        if (!host) {
            ownWindow_.setAutoFillBackground(true);
            QPalette pal = ownWindow_.palette();
            pal.setColor(QPalette::Window, MyTheme::current().backgroundColor);
            ownWindow_.setPalette(pal);
        }
        window->resize(size);
        page = new ProfilePage(id, &holder, window);
        page->setGeometry(QRect(QPoint(0, 0), size));
        if (host) {
            page->show();
            page->raise();
        } else {
            ownWindow_.show();
        }
    }
    ~ShownProfile() { delete page; }
    ShownProfile(const ShownProfile&) = delete;
    ShownProfile& operator=(const ShownProfile&) = delete;

    // Waits for the page to show `body`.
    bool waitFor(ProfilePage::Body body, int timeoutMs = 20000)
    {
        return testsupport::waitUntil([this, body] { return page->body() == body; }, timeoutMs);
    }
    // Resizes the window and the page.
    void resize(QSize size)
    {
        window->resize(size);
        page->resize(size);
    }

    ProfileProvider holder; // made first, so it outlives the page
private:
    QWidget ownWindow_;

public:
    QWidget* window;
    ProfilePage* page = nullptr;
};

} // namespace profiletest
