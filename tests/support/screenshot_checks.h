#pragma once
// Shared by the screenshot tests: the theme × window-size rows, saving a shot when
// VELMORA_SCREENSHOT_DIR is set, and the placement checks (inside the window, no overlaps, no
// one-line label cut short).
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <QtTest>
#include <utility>

#include "utils/app_theme.h"

namespace screenshots {

// Columns "themeId" (0 dark, 1 light) and "size"; rows "dark 1280x720", "dark 400x800", "light …".
inline void addThemeAndSizeRows()
{
    QTest::addColumn<int>("themeId");
    QTest::addColumn<QSize>("size");
    for (const auto& [id, name] : {std::pair{0, "dark"}, std::pair{1, "light"}})
        for (const QSize size : {QSize(1280, 720), QSize(400, 800)})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(QLatin1String(name)).arg(size.width()).arg(size.height())))
                << id << size;
}

// Applies the row's theme; gives the file-name suffix of its shots, e.g. "dark_1280x720".
inline QString applyRowTheme(int themeId, QSize size)
{
    (themeId == 1 ? AppTheme::lightTheme() : AppTheme::defaultTheme()).apply();
    return QStringLiteral("%1_%2x%3")
        .arg(themeId == 1 ? QStringLiteral("light") : QStringLiteral("dark"))
        .arg(size.width())
        .arg(size.height());
}

// Writes `image` as <fileName>.png into VELMORA_SCREENSHOT_DIR when that is set.
inline void save(const QImage& image, const QString& fileName)
{
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(QDir(dir).filePath(fileName + QStringLiteral(".png")));
}

// The widget's rectangle in window coordinates.
inline QRect inWindow(const QWidget* w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

inline QString nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Every widget is shown inside the window and none overlaps another.
inline bool laidOut(const QWidget* window, const QList<const QWidget*>& widgets, QString* why)
{
    for (int i = 0; i < widgets.size(); ++i) {
        if (!widgets[i] || !widgets[i]->isVisible()) {
            *why = QStringLiteral("widget %1 is not shown").arg(i);
            return false;
        }
        const QRect r = inWindow(widgets[i]);
        if (!window->rect().contains(r)) {
            *why = QStringLiteral("%1 (widget %2) at %3,%4 %5x%6 leaves the window")
                       .arg(nameOf(widgets[i]))
                       .arg(i)
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height());
            return false;
        }
        for (int j = 0; j < i; ++j)
            if (inWindow(widgets[j]).intersects(r)) {
                *why = QStringLiteral("%1 (widget %2) overlaps %3 (widget %4)").arg(nameOf(widgets[i])).arg(i).arg(nameOf(widgets[j])).arg(j);
                return false;
            }
    }
    return true;
}

// No visible one-line label under `root` is wider than its room.
inline bool noClippedLabels(const QWidget* root, QString* why)
{
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root->window()) || label->wordWrap() || label->text().isEmpty())
            continue;
        const int need = label->fontMetrics().horizontalAdvance(label->text());
        if (need > label->contentsRect().width()) {
            *why = QStringLiteral("\"%1\" needs %2 but has %3").arg(label->text()).arg(need).arg(label->contentsRect().width());
            return false;
        }
    }
    return true;
}

} // namespace screenshots
