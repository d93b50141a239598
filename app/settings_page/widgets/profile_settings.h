#pragma once
// The account block of the settings screen (signed-in users): the avatar (130 on small widths,
// 240 otherwise) with a round settings button that opens the avatar choices, the section
// "Профиль", the sign-in identity (Google, VK, Apple or e-mail), the name field "Имя" (at most 40
// characters; Enter saves when the name can change, else puts the saved name back) with its save
// button (a ring while saving; a check mark, green when the name can be saved, half transparent
// while the name is not valid) and, for an e-mail account, "Изменить пароль". While the profile
// loads the same layout stands in with a placeholder avatar and inert controls. Side by side on
// medium and large widths, stacked on small ones.
//
// AvatarsDialog: "Аватарки" with a close button, a grid of the holder's avatars (3 columns on
// small widths, 4 otherwise; the profile's avatar framed in the accent colour; a tap chooses
// it), a ring over the grid while the holder is busy, and "Загрузить" for an own picture. It stays
// open after a choice.
#include <QPointer>
#include <QWidget>

#include "components/dialogs/kit_dialog.h"
#include "user_profile_page/models/profile_stats.h"

class AppButton;
class AppTextField;
class KitAnimationController;
class KitCircularProgress;
class LazyListView;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class SettingsPageProvider;
class SmoothScrollArea;

// One tile of the avatars dialog: the picture with rounded corners (built-in ids 1 … 10 from the
// assets; an uploaded one from the network, fading in once it has arrived, a block icon when it
// cannot be loaded), a 3-pixel accent border when it is the profile's avatar; a click chooses it.
class AvatarBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeInMs = 700;

    AvatarBox(const Avatar& avatar, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
    const Avatar& avatar() const { return avatar_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // How far the picture has faded in (1 for a built-in picture).
    double pictureOpacity() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Avatar avatar_;
    bool selected_;
    bool failed_ = false;
    QImage picture_;
    std::function<void()> onTap_;
    KitAnimationController* fade_ = nullptr;
};

class AvatarsDialog : public KitDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 700;

    explicit AvatarsDialog(SettingsPageProvider* holder, QWidget* parent = nullptr);
    QList<AvatarBox*> tiles() const;
    AppButton* uploadButton() const { return upload_; }
    KitCircularProgress* ring() const { return ring_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void sizeTiles();
    QPointer<SettingsPageProvider> holder_;
    // The avatars and the column count the tiles were built for: a change of anything else (the
    // chosen avatar, the busy ring) updates the tiles in place.
    QList<qint64> shownIds_;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    KitCircularProgress* ring_ = nullptr;
    AppButton* upload_ = nullptr;
    int columns_ = 0;
};

class ProfileSettings : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNameMaxLength = 40;
    static constexpr int kAvatarButtonDiameter = 44;

    explicit ProfileSettings(QWidget* parent = nullptr);
    void setHolder(SettingsPageProvider* holder);

    AppTextField* nameField() const { return name_; }
    QWidget* saveButton() const { return save_; }
    QWidget* avatarButton() const { return avatarButton_; }
    AppButton* passwordButton() const { return password_; }
    QLabel* accountLine() const { return accountText_; }
    bool showsPlaceholder() const;
    bool saveEnabled() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void placeParts();
    void placeAvatarButton();

    QPointer<SettingsPageProvider> holder_;
    QWidget* avatarHost_ = nullptr;
    QWidget* avatar_ = nullptr;
    QWidget* avatarButton_ = nullptr;
    QLabel* accountMark_ = nullptr;
    QLabel* accountText_ = nullptr;
    AppTextField* name_ = nullptr;
    QWidget* save_ = nullptr;
    QLabel* saveIcon_ = nullptr;
    KitCircularProgress* saveRing_ = nullptr;
    AppButton* password_ = nullptr;
    QWidget* details_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QString shownImage_;
    bool shownLoading_ = true;
    int shownSize_ = 0;
};
