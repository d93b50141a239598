#pragma once
// Shared pieces of the kit's widget tests: a window with a root navigator registered with the
// global navigator (pages by any name), and helpers to open a dialog, click a kit button and wait.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <memory>

#include "components/buttons/kit_button.h"
#include "components/buttons/kit_icon_button.h"
#include "navigation/global_navigator.h"
#include "support/nav_window.h"
#include "support/test_env.h"
#include "utils/async.h"

namespace kittest {

class NavWindow : public testsupport::NavWindow {
public:
    // Opens `dialog`; `result` receives the dialog's result when it closes.
    void open(QWidget* dialog, bool barrierDismissible = true)
    {
        done = false;
        result = QVariant();
        spawn([](NavWindow* self, QWidget* d, bool dismissible) -> QCoro::Task<void> {
            const QVariant r = co_await GlobalNavigator::instance().openDialog(d, dismissible);
            self->result = r;
            self->done = true;
        }(this, dialog, barrierDismissible));
        QApplication::processEvents();
    }
    bool waitClosed() { return testsupport::waitUntil([this] { return done; }); }
    int depth() const { return nav->depth(); }

    bool done = false;
    QVariant result;
};

inline void click(QWidget* w, QPoint at)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
}

inline void click(KitButton* b)
{
    click(b, b->buttonRect().center().toPoint());
}

inline void click(QWidget* w)
{
    click(w, w->rect().center());
}

} // namespace kittest
