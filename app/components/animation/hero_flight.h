#pragma once
// A shared element's flight between routes: while a route opens (or closes) over a page, a picture
// of the element tagged on the page moves in the window from where the page shows it to where the
// new route shows the same thing, then goes. The element on the page stays hidden (its room kept)
// until the flight lands or ends.
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

class KitAnimationController;
class QPaintEvent;

class HeroFlight : public QWidget {
    Q_OBJECT
public:
    // Marks `widget` as the shared element tagged `tag` (an empty tag clears the mark).
    static void setTag(QWidget* widget, const QString& tag);
    static QString tag(const QWidget* widget);
    // The visible widget of `window` tagged `tag` that is not inside `exclude`; none when absent.
    static QWidget* find(QWidget* window, const QString& tag, const QWidget* exclude = nullptr);
    // Starts a flight of `element`'s picture from `from` to `to` (its window's coordinates) over
    // `durationMs`. The flight deletes itself when it lands.
    static HeroFlight* fly(QWidget* element, const QRectF& from, const QRectF& to, qint64 durationMs);
    ~HeroFlight() override;

    // Where the picture is now (its window's coordinates).
    QRectF currentRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HeroFlight(QWidget* element, const QRectF& from, const QRectF& to, qint64 durationMs);
    void place(double t);
    QPointer<QWidget> element_;
    bool retained_ = false;
    QPixmap picture_;
    QRectF from_;
    QRectF to_;
    QRectF current_;
    KitAnimationController* progress_ = nullptr;
};
