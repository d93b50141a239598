#pragma once
// The screen of one user's profile ("/profile", "/profile/<id>"), for the signed-in user's own
// profile and for any other user.
//
// It picks the holder (the app-lifetime own-profile holder when the id is absent or the signed-in
// user's, else a holder of its own, disposed with the page), starts the load in the next turn of
// the event loop, keeps the Discord presence and the window title in step with the shown profile,
// and shows one of four bodies: the loading skeleton, "Профиль не найден", the blocked-user banner
// or the full profile (app bar with share, settings or the Report/Block menu; main info; comment
// statistics; the buttons; last comments; activity; charts) with the round add-friend button on
// small and medium windows while the viewer may add the user.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class ChangeNotifier;
class ProfileProvider;
class QStackedLayout;
class KitIconButton;
class ProfileAddFriendButton;
class ProfileMenuButton;

class ProfilePage : public QWidget {
    Q_OBJECT
public:
    enum class Body { Loading, NotFound, Blocked, Full };
    static constexpr int kSmallBarHeight = 56;
    static constexpr int kStripHeight = 115;
    static constexpr int kStripPadding = 5;
    static constexpr int kMediumMaxWidth = 1000;
    static constexpr int kLargeMaxWidth = 1700;
    static constexpr int kSideMaxWidth = 420;
    static constexpr int kAddFriendSize = 56; // ProfileAddFriendButton::kSize
    static constexpr int kAddFriendMargin = 20;
    static constexpr int kLargeAvatar = 240;

    // The review-mode flag (while set the share icon is not offered) and what notifies its changes;
    // installed by the registration (the flag's holder lives above the profile).
    static void setReviewModeSource(std::function<bool()> isOnReview, std::function<ChangeNotifier*()> notifier);

    ProfilePage(std::optional<qint64> userId, ProfileProvider* ownHolder, QWidget* parent = nullptr);
    ~ProfilePage() override;

    ProfileProvider* holder() const { return holder_; }
    bool ownsHolder() const { return owned_; }
    Body body() const { return body_; }
    // The window title for the holder's state ("V E L M O R A - <name>").
    QString titleText() const;
    // The round add-friend button (visible while the viewer may add the user).
    QWidget* addFriendButton() const;
    // The app bar's controls (absent when not offered on this window size or to this viewer).
    QWidget* shareButton() const;
    QWidget* settingsButton() const;
    ProfileMenuButton* menuButton() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onHolderChanged();
    void rebuild();
    QWidget* buildFull();
    QWidget* buildLoading();
    // The frame by size class: the background picture and its sliding mask behind one scrolling
    // column (small, medium) or the main column and the side column (large).
    QWidget* buildFrame(QList<QWidget*> sections, const QString& backgroundLink, bool withBackground);
    QWidget* buildAppBar(bool own, QWidget* parent);
    void placeAddFriend();
    static bool isReviewMode();

    QPointer<ProfileProvider> holder_;
    bool owned_ = false;
    Body body_ = Body::Loading;
    bool built_ = false;
    QString builtSize_;
    QStackedLayout* stack_ = nullptr;
    QPointer<QWidget> current_;
    QPointer<ProfileAddFriendButton> addFriend_;
};
