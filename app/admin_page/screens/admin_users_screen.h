#pragma once
// The console's user moderation page: the title "Users", a progress bar while the first page loads
// (a thin one while a further page loads), then the users, newest first, under pull-to-refresh.
// Each AdminUserCard shows the avatar (80 × 80), "name [id]" on one line and the last-online time;
// name and time are red while the user is banned. A tap opens "/profile/<id>"; sliding the card
// uncovers one action (20 % of the width): "BAN syka!" (red) or, for a banned user, "unBAN" (blue).
//
// The list holder is made with the page and goes with it.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "admin_page/models/admin_user.h"
#include "admin_page/providers/admin_users_provider.h"
#include "admin_page/widgets/admin_list_body.h"

class AdminAvatar;
class CustomSlidable;
class DefaultReloadIndicator;
class FittedText;
class IconSlideAction;
class KitLinearProgress;
class LazyListView;
class QLabel;
class QStackedWidget;

class AdminUserCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kActionExtent = 0.2;
    static constexpr int kFontSize = 18;
    static constexpr int kTileHeight = 100; // the 80-pixel avatar and its margins

    AdminUserCard(AdminUsersProvider* holder, const AdminUser& user, QWidget* parent = nullptr);
    void setUser(const AdminUser& user);
    const AdminUser& user() const { return user_; }
    AdminAvatar* avatar() const { return avatar_; }
    CustomSlidable* slidable() const { return slidable_; }
    // The action tile shown now ("BAN syka!" or "unBAN").
    QWidget* banAction() const;
    QString nameText() const;
    QColor nameColor() const;
    // The red of a banned user's name and time in the current theme.
    static QColor bannedColor();
    QString subtitleText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyUser();
    QPointer<AdminUsersProvider> holder_;
    AdminUser user_;
    CustomSlidable* slidable_;
    QWidget* tile_;
    AdminAvatar* avatar_ = nullptr;
    FittedText* name_;
    QLabel* subtitle_;
    IconSlideAction* ban_;
    IconSlideAction* unban_;
};

class AdminUsersScreen : public QWidget {
    Q_OBJECT
public:
    // `holder` null: a holder of its own, made now and deleted with the page.
    explicit AdminUsersScreen(std::unique_ptr<AdminUsersProvider> holder = nullptr, QWidget* parent = nullptr);
    ~AdminUsersScreen() override;

    AdminUsersProvider* holder() const { return holder_.get(); }
    LazyListView* list() const { return list_; }
    DefaultReloadIndicator* reloader() const { return parts_.reloader; }
    bool showsFirstLoad() const;
    bool showsPageLoad() const;
    AdminUserCard* cardFor(qint64 userId) const;

private:
    void refresh();
    std::unique_ptr<AdminUsersProvider> holder_;
    AdminListBody::Parts parts_;
    LazyListView* list_;
};
