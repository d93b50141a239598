#pragma once
// The continue-watching row of the home screen, fed by the watch history holder.
//
// Medium and large windows: "Продолжить просмотр" with a see-all button ("/lastWatch"), the poster
// cards of the history entries (the entries' shared title holders). A click continues: unless the
// last watched episode is finished, the entry's next episode is cleared, then "/anime/<id>" opens
// with the entry. A long press or a right click opens the continue menu.
// Small windows: LastWatchedSmallRow ("Смотрю", the strip, the outline and the continue card), or
// the loading row "Смотрю" while the history loads.
// Nothing for a guest, nor for an empty history once loading has ended; the loading row while the
// history loads. Leaving the application (hidden or minimised, never a focus loss) ends the
// remove mode.
#include <QPointer>
#include <QWidget>

#include "last_watch/widgets/continue_overlay_menu.h"

class AnimeGridCard;
class ContentRow;
class LastWatchedProvider;
class LastWatchedSmallRow;

class LastWatchedRow : public QWidget {
    Q_OBJECT
public:
    explicit LastWatchedRow(LastWatchedProvider* holder = nullptr, QWidget* parent = nullptr);
    ~LastWatchedRow() override;

    ContentRow* row() const { return row_; }
    LastWatchedSmallRow* smallRow() const { return small_; }
    QWidget* hideCard() const;
    ContinueOverlayMenu* openMenu() const { return menu_; }
    // Opens the continue menu of card `index` (what a long press or right click does).
    void openMenuFor(int index, const QRect& anchorInWindow);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void hookCard(AnimeGridCard* card, int index);
    void continueFrom(int index);
    bool small() const;

    QPointer<LastWatchedProvider> holder_;
    ContentRow* row_ = nullptr;
    LastWatchedSmallRow* small_ = nullptr;
    QPointer<ContinueOverlayMenu> menu_;
    bool wasSmall_ = false;
};
