#pragma once
// The console's page position: five full-screen pages stacked vertically (welcome, donations,
// comments, users, adverts). The "up" and "down" buttons move one page over 300 ms (ease-in-out);
// a swipe reports the page it settled on. Lives while the console is open; disposes its page
// controller with it.
#include <QEasingCurve>

#include "utils/change_notifier.h"

class PageController;

class AdminPageProvider : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr int kPageCount = 5;
    static constexpr int kMoveMs = 300;

    explicit AdminPageProvider(QObject* parent = nullptr);
    ~AdminPageProvider() override;

    PageController* pageController() const { return pageController_; }
    int currentPage() const { return currentPage_; }
    int pageCount() const { return kPageCount; }
    bool canMoveUp() const { return currentPage_ > 0; }
    bool canMoveDown() const { return currentPage_ < kPageCount - 1; }

    void movePageDown();
    void movePageUp();
    // The page the user swiped to.
    void setCurrentPage(int page);

    // Ease-in-out (cubic 0.42, 0, 0.58, 1).
    static QEasingCurve easeInOut();

private:
    void animateToCurrent();
    PageController* pageController_;
    int currentPage_ = 0;
};
