#pragma once
// What the two title cards share: the title holder they show (registered for the card's subtree
// through AnimeProviderScope), their poster child and an overlay child painted over the poster,
// the tap that opens the title page, long press / right click, and rebinding to another holder
// when a list recycles the card.
//
// openDescription: runs the card's `onTap` when it has one; otherwise pushes "/anime/<id>" with the
// card's holder as the route argument, so the title page starts from the loaded record and a status
// change there shows on the card.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "anime_description_page/providers/anime_provider.h"
#include "components/custom_app_focus.h"

class AnimePoster;
class QTimer;
namespace title_card_detail {
class WarmUpQueue;
}

class TitleCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    explicit TitleCard(QWidget* parent = nullptr);
    ~TitleCard() override;

    // Shows `holder` (a recycled card: the old holder's connection is dropped, the scope re-pointed
    // and the poster restarted).
    void setProvider(AnimeProviderPtr holder);
    AnimeProviderPtr provider() const { return holder_; }
    const Anime* anime() const { return holder_ ? holder_->anime.get() : nullptr; }

    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
    void setOnLongPress(std::function<void()> onLongPress) { onLongPress_ = std::move(onLongPress); }
    void openDescription();

    AnimePoster* poster() const { return poster_; }

    // The keyboard focus node of the card's place in its list (a row start exactly at index 0). A
    // card recycled for another place takes that place's node.
    void setFocusIndex(int index);
    CustomAppFocusNode* focusNode() const { return focusNode_; }

    // The narrow-window layout (below 768) of the window the card is in.
    bool smallWindow() const;
    // What is painted over the poster is kept as a picture from its last paint (until the title, the
    // options, the size, the size class or the theme change, or the card is hidden).
    bool overlayIsCached() const;

signals:
    // The holder notified (the card repainted already).
    void providerChanged();

protected:
    // Whether a tap opens the title now (disabled cards on wide windows do not react).
    virtual bool tappable() const { return true; }
    // Places the poster (and the overlay above it) for the current size.
    virtual void layoutParts() = 0;
    // Paints what lies over the poster; call refreshOverlay() when anything it shows changes.
    virtual void paintOverlay(QPainter& p) { Q_UNUSED(p); }
    void refreshOverlay();
    // Draws the overlay's and the poster's pictures soon (cards take turns, one per turn of the
    // event loop), so a card bound ahead of the visible part of its list is ready before it
    // scrolls in.
    void scheduleWarmUp();
    virtual void holderChanged() {}

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    AnimePoster* poster_ = nullptr;
    QWidget* overlay_ = nullptr;
    bool hovered_ = false;

private:
    std::optional<CustomAppFocus> focus_;
    QPointer<CustomAppFocusNode> focusNode_;
    int focusIndex_ = -1;
    AnimeProviderPtr holder_;
    QMetaObject::Connection connection_;
    std::function<void()> onTap_;
    std::function<void()> onLongPress_;
    friend class title_card_detail::WarmUpQueue;
    void warmUp();
    QTimer* longPress_ = nullptr;
    bool longPressFired_ = false;
    bool pressed_ = false;
};
