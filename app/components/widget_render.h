#pragma once
// Pictures of widgets taken by the app's own code (blurred bar backdrops, cached cards, slide
// pictures): QWidget::render and grab, plus a repair of what Qt's render leaves behind.
//
// Before it paints, Qt's render delivers the resize events still pending anywhere in the window,
// hidden pages included (a page covered by another and resized with the window), and switches the
// receiver's updates off while its event runs. A page that rebuilds its content on that resize
// (another size class) creates the new widgets with updates off, and Qt never switches them on
// again: the page shows its background only. After each picture, every widget of the window whose
// updates are off only because of that (its parent's are on and nobody switched its own off on
// purpose) gets them back.
//
//   WidgetRender::render(source, &pixmap, QPoint(), QRegion(area), QWidget::DrawChildren);
//   const QPixmap picture = WidgetRender::grab(face);
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QWidget>

class QPainter;
class QPaintDevice;

namespace WidgetRender {

void render(QWidget* source, QPaintDevice* target, const QPoint& targetOffset = QPoint(),
            const QRegion& sourceRegion = QRegion(),
            QWidget::RenderFlags flags = QWidget::RenderFlags(QWidget::DrawWindowBackground | QWidget::DrawChildren));
void render(QWidget* source, QPainter* painter, const QPoint& targetOffset = QPoint(),
            const QRegion& sourceRegion = QRegion(),
            QWidget::RenderFlags flags = QWidget::RenderFlags(QWidget::DrawWindowBackground | QWidget::DrawChildren));
QPixmap grab(QWidget* source, const QRect& rectangle = QRect(QPoint(0, 0), QSize(-1, -1)));

// Gives updates back to the widgets of `window` left without them by a render (see above).
void restoreUpdates(QWidget* window);

} // namespace WidgetRender
