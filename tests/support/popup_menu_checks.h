#pragma once
// Reading and choosing the entries of an open popup menu the way a user sees and clicks them.
#include <QMenu>
#include <QStringList>
#include <QtTest>

#include "components/popup_item.h"

namespace testsupport {

// The menu's entries as their popup rows show them; "<plain>" for an entry without its
// icon-and-label row of at least `minRowHeight`.
inline QStringList popupRows(QMenu* menu, int minRowHeight)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        QWidget* at = menu->childAt(menu->actionGeometry(a).center());
        while (at && at != menu && !qobject_cast<PopupItem*>(at))
            at = at->parentWidget();
        auto* row = qobject_cast<PopupItem*>(at);
        out << (row && row->height() >= minRowHeight ? row->text() : QStringLiteral("<plain>"));
    }
    return out;
}

// Clicks the row of the entry `label` in the open menu; false when the menu has no such entry.
inline bool clickPopupEntry(QMenu* menu, const QString& label)
{
    if (!menu)
        return false;
    for (QAction* a : menu->actions())
        if (a->text() == label) {
            const QPoint at = menu->actionGeometry(a).center();
            QWidget* row = menu->childAt(at);
            QWidget* target = row ? row : menu;
            const QPoint local = target->mapFrom(menu, at);
            QTest::mouseMove(target, local);
            QTest::mouseClick(target, Qt::LeftButton, {}, local);
            return true;
        }
    return false;
}

} // namespace testsupport
