#pragma once
// The rows of a title's dubs and trailers, shared by the player's side panels and the title
// page's dubs tab.
//
// `DubListTile`: a list card with the studio's icon (accent for a favourite dub), its name (a light
// sweep runs across the last-watched dub's name every 2.5 s), a tag line (popularity, "Kodik",
// "Субтитры", "SPECIAL", "+OVA"), a faint "Full HD" mark for full-HD studios, and a right column
// with the episode count and the dub's menu ("Вкл./Выкл. уведомления"). A tap on the main area
// chooses the dub and, when that gives an episode, starts it.
//
// `TrailerListTile`: a card with the video site's logo and the trailer's name ("Трейлер" when it
// has none); a tap closes the trailers panel at once, chooses the trailer and starts it.
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/models/kodik_studio.h"
#include "anime_description_page/widgets/player/player_page_holders.h"
#include "utils/clock.h"

class ItemListCard;
class KitText;
class QLabel;
class QMenu;
class KitAnimationController;

namespace dub_list_tile_detail {
class DubMainArea;
}

class DubListTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRightColumnWide = 112;
    static constexpr int kRightColumnNarrow = 72;
    static constexpr int kWideRowFrom = 240;
    static constexpr int kNameSize = 18;
    static constexpr int kTagSize = 11;
    static constexpr qint64 kSweepEveryMs = 2500;

    DubListTile(PlayerPageHolders holders, KodikStudioPtr studio, QWidget* parent = nullptr);

    // The share as the tag line shows it ("46%"), or none at 0.01 and below.
    static std::optional<QString> shareText(double popularityShare);
    // The tag line's texts in order (the share first, when shown).
    static QStringList tags(const KodikStudio& studio);
    // The tag line in `width` pixels: the text size (11, smaller down to 8 so that every tag fits
    // whole) and the tags drawn, each whole and with its separator; a tag that still finds no room
    // is left out together with its separator.
    struct TagLine {
        int pixelSize = kTagSize;
        QStringList tags;
    };
    static constexpr int kMinTagSize = 8;
    static TagLine tagLine(const QStringList& tags, bool withShare, double width);
    // The tag line as the row lays it out at its current width.
    TagLine currentTagLine() const;
    // The faint "Full HD" mark: the AniLibria studio of a full-HD title, or the AnimeVost studio.
    static bool showsFullHd(const KodikStudio& studio, const Anime* anime);
    // The menu entry's text for the studio's favourite state.
    static QString menuEntryText(const KodikStudio& studio);

    const KodikStudioPtr& studio() const { return studio_; }
    // Replaces the studio shown (the list reuses rows of the same studio id).
    void setStudio(KodikStudioPtr studio);
    int rightColumnWidth() const;
    bool isSweeping() const;

    // The menu: open (it remembers whether the user was signed in), and its one entry chosen.
    QMenu* openMenu();
    void chooseMenuEntry();
    // A tap on the main area.
    void choose();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    PlayerPageHolders holders_;
    KodikStudioPtr studio_;
    ItemListCard* card_ = nullptr;
    dub_list_tile_detail::DubMainArea* main_ = nullptr;
    QWidget* right_ = nullptr;
    QLabel* count_ = nullptr;
    QPointer<QMenu> menu_;
    bool signedInWhenMenuOpened_ = false;
};

class TrailerListTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 58;
    static constexpr const char* kUnnamed = "Трейлер";

    TrailerListTile(PlayerPageHolders holders, AnimeTrailer trailer, QWidget* parent = nullptr);

    QString text() const;
    void choose();

private:
    PlayerPageHolders holders_;
    AnimeTrailer trailer_;
    KitText* name_ = nullptr;
};
