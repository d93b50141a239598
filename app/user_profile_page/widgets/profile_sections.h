#pragma once
// The sections of the profile page that belong to the profile itself: MainProfileInfo (avatar,
// name, rank, points, last online, ban line, three stat boxes), UserCommentStats (comments, likes,
// dislikes), FriendAndMyListButtonSection (share on large windows, the user's lists, friends, friend
// suggestions), LastCommentsSection and UserBlockedBanner. Every section reads the page's holder and
// updates its widgets when the holder notifies. Other users' texts are shown as plain text.
#include <QColor>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "components/buttons/kit_icon_button.h"
#include "components/icons/app_icons.h"
#include "user_profile_page/models/profile.h"

class FittedText;
class KitText;
class ProfileIconButton;
class ProfileProvider;
class QVBoxLayout;
class QVariantAnimation;

namespace ProfileTexts {
// "7.46" for 7.456; "--" when absent.
QString averageScore(const std::optional<double>& score);
// A count, or "--" when absent.
QString countOrDash(const std::optional<qint64>& count);
// "+3" for 3 incoming requests on the own profile; none for 0, absent or another user's profile.
std::optional<QString> inviteBadge(const Profile& profile, bool isOwnProfile);
} // namespace ProfileTexts

// One entry of the profile's popup menus: its icon, label and action.
struct ProfileMenuEntry {
    AppIconData icon;
    QString label;
    std::function<void()> action;
};

// The vertical-dots button of the profile's app bar and blocked banner: a tap opens the kit's popup
// menu under it (icon-and-label rows 48 high, as the comments' menus); choosing an entry runs it.
class ProfileMenuButton : public KitIconButton {
    Q_OBJECT
public:
    static constexpr int kIconSize = 24;
    static constexpr int kBoxSize = 48;

    explicit ProfileMenuButton(QList<ProfileMenuEntry> entries, QWidget* parent = nullptr);
    // The menu shown now (null when none is open).
    QMenu* openMenu() const { return menu_; }

private:
    void open();
    QList<ProfileMenuEntry> entries_;
    QPointer<QMenu> menu_;
};

// The round floating add-friend button of small and medium windows: a circle in the accent colour
// over a soft shadow, the user-with-plus icon in the background colour, the tooltip
// "Добавить в друзья"; a tap (or Space/Enter) runs `onPressed`.
class ProfileAddFriendButton : public KitIconButton {
    Q_OBJECT
public:
    static constexpr int kSize = 56;
    static constexpr int kIconSize = 28;

    explicit ProfileAddFriendButton(std::function<void()> onPressed, QWidget* parent = nullptr);
    // The circle inside the widget (the rest is room for the shadow).
    QRectF circle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The thin rule between the parts of the profile's rank row: 1 wide and 22 high.
class RankRowRule : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 1;
    static constexpr int kHeight = 22;
    static constexpr int kGap = 8; // on each side of a rule
    explicit RankRowRule(QWidget* parent = nullptr);
    // The rule's colour in the current theme.
    static QColor color();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The exact moment over the rank row's last-online part while the pointer is on it: a rounded
// panel above the part with the text at 18, semi-bold, fading in over 150 ms and out over 75 ms.
class LastOnlineTooltip : public QLabel {
    Q_OBJECT
public:
    static constexpr int kFadeInMs = 150;
    static constexpr int kFadeOutMs = 75;
    static constexpr int kTextSize = 18;
    static constexpr int kTextWeight = 600;
    static constexpr int kRadius = 8;
    static constexpr int kGap = 4; // between the tooltip and the part it names
    LastOnlineTooltip();
    // Fades in above `anchor` with `text`.
    void showAbove(QWidget* anchor, const QString& text);
    // Fades out, then hides.
    void fadeOut();
    bool isShown() const { return shown_; }

private:
    QVariantAnimation* fade_;
    bool shown_ = false;
};

class MainProfileInfo : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kStarColor = 0xFFFF8307;
    // The room the avatar's slot keeps above an avatar `size` wide for its crown.
    static constexpr int crownRoomFor(int size) { return size / 3 + 4; }
    static constexpr int kTopPadding = 20;
    // The name: bold Nunito, 30 on small windows and 40 otherwise, shrinking down to 12 to fit two
    // lines in a box at most 550 wide and 60 high.
    static constexpr int kNameMaxWidth = 550;
    static constexpr int kNameMaxHeight = 60;
    // Small windows: the band over the page's picture (full width, 32:15, from 40 above the
    // section) opens the title the picture comes from.
    static constexpr int kBandLead = 40;

    MainProfileInfo(ProfileProvider* holder, QWidget* parent = nullptr);
    ~MainProfileInfo() override;
    void refresh();
    FittedText* nameText() const { return name_; }
    // The small windows' band (null on wider windows or without "screenshotAnimeId").
    QWidget* screenshotBand() const;
    // The rank's name and the points (a tap opens the rank hint), and the last-online text whose
    // tooltip holds the exact moment ("Неизвестно" without one).
    KitText* rankNameText() const { return rankName_; }
    KitText* pointsText() const { return rankLine_; }
    KitText* onlineText() const { return onlineLine_; }
    // The second rule and the last-online text: the part the exact moment's tooltip names.
    QWidget* lastOnlinePart() const { return onlinePart_; }
    // The exact moment's tooltip (null until it is first shown).
    LastOnlineTooltip* lastOnlineTooltip() const { return tooltip_.get(); }
    // The text the tooltip shows.
    QString lastOnlineMoment() const { return moment_; }
    // The exact moment of `lastOnline`: day.month.year without leading zeros and the local HH:MM.
    static QString exactMoment(const std::optional<QDateTime>& lastOnline);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBand();
    QPointer<ProfileProvider> holder_;
    QWidget* avatarSlot_ = nullptr;
    QWidget* band_ = nullptr;
    QString avatarKey_;
    FittedText* name_ = nullptr;
    KitText* rankName_ = nullptr;
    KitText* rankLine_ = nullptr;
    KitText* onlineLine_ = nullptr;
    QWidget* onlinePart_ = nullptr;
    QString moment_;
    std::unique_ptr<LastOnlineTooltip> tooltip_;
    KitText* banLine_ = nullptr;
    QWidget* stats_ = nullptr;
    QStringList statValues_;
};

class UserCommentStats : public QWidget {
    Q_OBJECT
public:
    UserCommentStats(ProfileProvider* holder, QWidget* parent = nullptr);
    void refresh();

private:
    QPointer<ProfileProvider> holder_;
    KitText* comments_ = nullptr;
    KitText* likes_ = nullptr;
    KitText* dislikes_ = nullptr;
};

class FriendAndMyListButtonSection : public QWidget {
    Q_OBJECT
public:
    FriendAndMyListButtonSection(ProfileProvider* holder, bool isOwnProfile, bool large, QWidget* parent = nullptr);
    // The tile labels shown, in order (tests).
    QStringList tileLabels() const;
    // The tile labelled `label` (null when not shown).
    ProfileIconButton* tile(const QString& label) const;
    // The friend and suggestion counts and the invite badge follow the holder's profile.
    void refresh();

private:
    QPointer<ProfileProvider> holder_;
    bool isOwnProfile_ = false;
    QStringList labels_;
    QList<ProfileIconButton*> tiles_;
    ProfileIconButton* friends_ = nullptr;
    ProfileIconButton* suggests_ = nullptr;
};

// The collapsible "Последние комментарии": the first expansion loads the comments once.
class LastCommentsSection : public QWidget {
    Q_OBJECT
public:
    // Shows one comment's text (the comment markup component plugs in here; plain text without it).
    using CommentTextFactory = std::function<QWidget*(const QString& text, bool spoiler, QWidget* parent)>;
    static void setCommentTextFactory(CommentTextFactory factory);
    // On large windows the cards scroll inside a box at most this share of the window's height.
    static constexpr double kLargeScrollShare = 0.35;

    LastCommentsSection(ProfileProvider* holder, QWidget* parent = nullptr);
    bool isExpanded() const { return expanded_; }
    // The collapsible tile (its header takes the taps).
    QWidget* tile() const { return tile_; }
    void refresh();

private:
    QWidget* makeBody();
    void onExpansionChanged(bool expanded);

    QPointer<ProfileProvider> holder_;
    bool expanded_ = false;
    QWidget* tile_ = nullptr;
    QPointer<QWidget> body_;
    int shownFor_ = -1;
};

// One of the user's last comments; a tap opens the title at the comment (its parent for a reply).
class LastCommentCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSmallCardTitleSize = 20;
    static constexpr double kCardTitleSize = 22;
    LastCommentCard(const LastUserComment& comment, QWidget* parent = nullptr);
    // "/anime/<title>/comment/<parent or own id>".
    static QString routeOf(const LastUserComment& comment);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString route_;
};

// The page shown for a user the viewer has blocked: a back button, for a signed-in viewer the
// menu with "Unblock", a large block symbol and "Профиль недоступен".
class UserBlockedBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBlockSymbolSize = 210;
    static constexpr int kBlockBadgeSize = 70;
    UserBlockedBanner(ProfileProvider* holder, QWidget* parent = nullptr);
};

// ---- loading skeletons (shaped like their sections) ----------------------------------------------

// The avatar skeleton, a name-sized block, the rank row (rank block, divider, a four-digit block,
// divider, "сегодня") and the three stat boxes with their labels and no values.
class MainProfileInfoPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit MainProfileInfoPlaceholder(QWidget* parent = nullptr);
};

// The three comment-statistics icons with short number blocks.
class UserCommentStatsPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit UserCommentStatsPlaceholder(QWidget* parent = nullptr);
};

// The tiles "Аниме лист", "Друзья" and, on the own profile, "Советы друзей" without values; on
// large windows the "Поделиться" tile is live and shares the profile.
class FriendAndMyListButtonSectionPlaceholder : public QWidget {
    Q_OBJECT
public:
    FriendAndMyListButtonSectionPlaceholder(ProfileProvider* holder, bool isOwnProfile, bool large, QWidget* parent = nullptr);
    QStringList tileLabels() const { return labels_; }

private:
    QStringList labels_;
};

// The skeleton of a collapsible section: its header (icon and title) without a content.
class SectionTilePlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 70;
    SectionTilePlaceholder(const AppIconData& icon, const QString& title, QWidget* parent = nullptr);
    QString title() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIconData icon_;
    QString title_;
};
