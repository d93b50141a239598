/*
 * Builds the account block of the settings screen and the avatar picker it opens, both as views
 * over one SettingsPageProvider. Each view holds the provider in a QPointer and connects its
 * changed signal to its own refresh, which re-reads the state and updates the widgets. User
 * actions go the other way, as calls on the provider, the long ones started with spawn and not
 * waited for, so their effect shows at a later refresh. Both refresh methods remember what was
 * last shown and rebuild tiles or avatar only when that differs. The layout depends on the
 * window's width, so resizeEvent in both views can rebuild too.
 */
#include "settings_page/widgets/profile_settings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "components/animation/kit_animation.h"
#include "components/buttons/app_button.h"
#include "components/buttons/circle_icon_button.h"
#include "components/dialogs/dialogs.h"
#include "components/kit_circular_progress.h"
#include "components/kit_text.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "components/text_field.h"
#include "navigation/global_navigator.h"
#include "settings_page/providers/settings_page_provider.h"
#include "settings_page/widgets/new_password_dialog.h"
#include "settings_page/widgets/settings_rows.h"
#include "user_profile_page/widgets/profile_image.h"
#include "utils/async.h"
#include "utils/image_loader.h"
#include "utils/my_theme.h"
#include "utils/shared_prefs.h"
#include "utils/size_extensions.h"

namespace profile_settings_detail {

const QColor kSaveGreen(0x43, 0xA0, 0x47);

// Measures the top-level window, not w itself. A widget without a parent is its own window, so the
// answer may change once it has been put in place; resizeEvent therefore asks again.
bool isSmallWindow(const QWidget* w)
{
    return SizeExtensions::isSm(w->window()->width());
}

} // namespace profile_settings_detail

// ---- AvatarBox ------------------------------------------------------------------------------------

AvatarBox::AvatarBox(const Avatar& avatar, bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), avatar_(avatar), selected_(selected), onTap_(std::move(onTap))
{
    setObjectName(QStringLiteral("AvatarBox"));
    setCursor(Qt::PointingHandCursor);
    // The layout consults heightForWidth, which returns the width, only when the policy says so;
    // this asks for square tiles.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumSize(60, 60);
    // The id decides where the picture comes from: in the built-in range it is read at once from
    // the assets by number (id 7 gives "7") and the image address is ignored. Any other id needs
    // an http or https address; without one the tile counts as failed from the start.
    if (avatar_.id >= 1 && avatar_.id <= SettingsPageProvider::kBuiltInAvatars) {
        picture_ = BuiltInPictures::avatar(QString::number(avatar_.id), 300);
    } else {
        const QUrl url(avatar_.image);
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
            fade_ = new KitAnimationController(kFadeInMs, this);
            connect(fade_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
            // The answer may arrive after a rebuild of the grid has deleted this tile, so the
            // callback goes through a QPointer.
            QPointer<AvatarBox> self(this);
            ImageLoader::instance().load(url, 300, this, [self](const QImage& image) {
                if (!self)
                    return;
                // A null image is the loader's failure answer: picture_ stays null, no fade
                // starts, and the repaint shows the block icon.
                self->failed_ = image.isNull();
                self->picture_ = image;
                if (!image.isNull())
                    KitMotion::animateWhileVisible(self->fade_, self, 1.0, kFadeInMs, KitCurves::easeIn);
                self->update();
            });
        } else {
            failed_ = true;
        }
    }
}

// Paints one of three states: the picture, an empty card while it is still loading, or the card
// with a block icon after a failure. The selection border comes last, over any of them.
void AvatarBox::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The inset leaves room for the border: a 3-pixel pen centred on the path reaches 1.5 pixels
    // outside it, which would be cut off at the widget's edge without the margin.
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    QPainterPath clip;
    clip.addRoundedRect(box, 14, 14);
    if (!picture_.isNull()) {
        p.save();
        p.setClipPath(clip);
        // Filled before the opacity is lowered, so the picture fades in over the card colour and
        // not over whatever lies behind the tile.
        p.fillPath(clip, theme.cardColor);
        p.setOpacity(pictureOpacity());
        const QSizeF src = picture_.size();
        // Crops the largest centred square, so pictures are never stretched: a 300 × 200 source
        // gives side 200, taken from x = 50, y = 0.
        const double side = std::min(src.width(), src.height());
        p.drawImage(box, picture_, QRectF((src.width() - side) / 2, (src.height() - side) / 2, side, side));
        // Drops the clip and the opacity; otherwise the outer half of the border would be clipped
        // and the border would fade along with the picture.
        p.restore();
    } else {
        p.fillPath(clip, theme.cardColor);
        if (failed_)
            AppIcons::paint(p, QRectF(box.center() - QPointF(16, 16), QSizeF(32, 32)), AppIcons::noEntry(), theme.mutedIconColor);
    }
    if (selected_) {
        p.setPen(QPen(theme.accentColor, 3));
        p.drawPath(clip);
    }
}

// Only network pictures have a fade_ controller; without one the picture is opaque at once.
double AvatarBox::pictureOpacity() const
{
    return fade_ ? fade_->value() : 1.0;
}

void AvatarBox::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

// Acts on release inside the tile, so pressing and then dragging off cancels the choice.
void AvatarBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !onTap_)
        return;
    // A copy: the tap changes the holder, whose listeners may replace this tile.
    auto run = onTap_;
    run();
}

// ---- AvatarsDialog --------------------------------------------------------------------------------

AvatarsDialog::AvatarsDialog(SettingsPageProvider* holder, QWidget* parent) : KitDialog(parent), holder_(holder)
{
    setObjectName(QStringLiteral("AvatarsDialog"));
    setInsets(QMargins(16, 20, 16, 20));
    setMaxCardWidth(kMaxWidth);
    // Both bounds are equal, which pins the height to 70 % of the window, rounded down: a window
    // 905 high gives 633.
    setHeightBounds([](const QSize& window) {
        const int h = int(window.height() * 0.7);
        return std::pair<int, int>(h, h);
    });
    const MyTheme& theme = MyTheme::current();
    card()->setRadius(theme.borderRadius);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(20, 8, 8, 4);
    titleRow->addWidget(new KitText(QStringLiteral("Аватарки"), theme.titleTextStyle.withSize(22)), 1, Qt::AlignVCenter);
    titleRow->addWidget(makeCloseButton(), 0, Qt::AlignVCenter);
    body()->addLayout(titleRow);
    auto* area = new SmoothScrollArea;
    grid_ = new QWidget;
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(12, 4, 12, 4);
    gridLayout_->setSpacing(6);
    area->setContent(grid_);
    body()->addWidget(area, 1);
    // The ring is a child of the scroll area but in no layout, so that it can float over the
    // tiles; refresh and resizeEvent have to centre it by hand.
    ring_ = new KitCircularProgress(36, area);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 8, 16, 16);
    bottom->addStretch(1);
    auto* label = new QLabel(QStringLiteral("Загрузить"));
    label->setContentsMargins(10, 4, 10, 4);
    // The button's handler may outlive the holder, so it captures a guarded pointer and not this
    // or a raw one.
    QPointer<SettingsPageProvider> guarded = holder_;
    upload_ = new AppButton(label, [guarded] {
        if (guarded)
            spawn(guarded->uploadAvatar());
    });
    bottom->addWidget(upload_);
    body()->addLayout(bottom);
    if (holder_)
        connect(holder_, &ChangeNotifier::changed, this, &AvatarsDialog::refresh);
    refresh();
}

// Reads the tiles back from the grid layout, which is the only list of them; they come in the
// order refresh added them.
QList<AvatarBox*> AvatarsDialog::tiles() const
{
    QList<AvatarBox*> out;
    for (int i = 0; i < gridLayout_->count(); ++i)
        if (auto* box = qobject_cast<AvatarBox*>(gridLayout_->itemAt(i)->widget()))
            out.append(box);
    return out;
}

// Runs on each change of the holder and when the column count changes. Different ids, a different
// order of ids or another column count rebuild the grid; otherwise only the selection frames are
// updated, so running fades and loads are left alone.
void AvatarsDialog::refresh()
{
    const int columns = SizeExtensions::isSm(window()->width()) ? 3 : 4;
    const QList<Avatar> avatars = holder_ ? holder_->avatars() : QList<Avatar>();
    // The conditional makes a temporary optional, and binding it to a const reference keeps it
    // alive to the end of the method. Without a profile or a chosen avatar, current is empty and
    // no tile is framed.
    const auto& profile = holder_ ? holder_->profile() : std::nullopt;
    const std::optional<qint64> current = profile ? profile->avatarId : std::nullopt;
    QList<qint64> ids;
    for (const Avatar& a : avatars)
        ids.append(a.id);
    // columns_ starts at 0 while columns is 3 or 4, so the first call takes this branch even for
    // an empty list.
    if (ids != shownIds_ || columns != columns_) {
        // A tile's own tap runs this (the holder's busy change): the old tiles leave the grid now
        // and are deleted from the event loop, never inside the tap.
        while (QLayoutItem* item = gridLayout_->takeAt(0)) {
            if (QWidget* tile = item->widget()) {
                // Taking an item out of the layout leaves its widget a visible child of grid_, so
                // it is hidden here to keep it from showing among the new tiles until it is
                // deleted.
                tile->hide();
                tile->deleteLater();
            }
            // takeAt hands over ownership of the layout item, which is separate from the tile.
            delete item;
        }
        shownIds_ = ids;
        columns_ = columns;
        QPointer<SettingsPageProvider> guarded = holder_;
        for (qsizetype i = 0; i < avatars.size(); ++i) {
            const Avatar a = avatars[i];
            // The handler owns copies of the avatar and the guarded pointer, so it does not depend
            // on the tile that runs it.
            auto* box = new AvatarBox(a, current && *current == a.id, [guarded, a] {
                if (guarded)
                    spawn(guarded->changeAvatar(a.id, a.image));
            });
            // Fills row by row: with 4 columns, index 5 lands in row 1, column 1; with 3 columns,
            // in row 1, column 2.
            gridLayout_->addWidget(box, int(i / columns_), int(i % columns_));
        }
        for (int c = 0; c < columns_; ++c)
            gridLayout_->setColumnStretch(c, 1);
        // New tiles have no fixed height yet, and a rebuild does not by itself cause a resize
        // event.
        sizeTiles();
    } else {
        for (AvatarBox* box : tiles())
            box->setSelected(current && *current == box->avatar().id);
    }
    ring_->setVisible(holder_ && holder_->isAvatarsBusy());
    ring_->raise();
    const QWidget* area = ring_->parentWidget();
    ring_->move((area->width() - ring_->width()) / 2, (area->height() - ring_->height()) / 2);
}

// Derives the side from the card's width. A card 700 wide with margins of 12 leaves 700 - 12 - 12
// - 24 = 652; four columns have three gaps of 6, so the side is (652 - 18) / 4 = 158. It never
// falls below 60, the tile's minimum size, and max(1, columns_) prevents a division by zero while
// columns_ is still 0.
void AvatarsDialog::sizeTiles()
{
    // Square tiles: as tall as the column is wide.
    const QMargins m = gridLayout_->contentsMargins();
    const int inner = card()->width() - m.left() - m.right() - 24;
    const int side = std::max(60, (inner - gridLayout_->horizontalSpacing() * (columns_ - 1)) / std::max(1, columns_));
    for (AvatarBox* box : tiles())
        box->setFixedHeight(side);
}

void AvatarsDialog::resizeEvent(QResizeEvent* event)
{
    KitDialog::resizeEvent(event);
    sizeTiles();
    // Only a resize that crosses the small-width limit changes the column count and needs new
    // tiles; for others the new heights are enough.
    if ((SizeExtensions::isSm(window()->width()) ? 3 : 4) != columns_)
        refresh();
    const QWidget* area = ring_->parentWidget();
    ring_->move((area->width() - ring_->width()) / 2, (area->height() - ring_->height()) / 2);
}

AvatarsDialog* Dialogs::userAvatarsDialog(SettingsPageProvider* holder)
{
    // Created without a parent; ProfileSettings passes it straight to the navigator's openDialog.
    return new AvatarsDialog(holder);
}

// ---- ProfileSettings ------------------------------------------------------------------------------

ProfileSettings::ProfileSettings(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ProfileSettings"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(32);
    avatarHost_ = new QWidget;
    QPointer<ProfileSettings> self(this);
    // Made inside the avatar's box: a widget re-parented after it was made keeps a window's
    // default size and would be placed by it, off the box.
    auto* avatarButton = new CircleIconButton(AppIcons::settingsRounded(), 22, kAvatarButtonDiameter, [self] {
        if (!self || !self->holder_)
            return;
        // The load is started but not awaited, so the dialog opens at once with the avatars
        // already known and takes in later ones when the holder signals a change.
        spawn(self->holder_->loadAvatars());
        spawn(GlobalNavigator::instance().openDialog(Dialogs::userAvatarsDialog(self->holder_)));
    }, avatarHost_);
    // The round box is the button's content: its size, not the icon's, sizes the button.
    avatarButton->setContentSize(QSize(kAvatarButtonDiameter, kAvatarButtonDiameter));
    avatarButton->setObjectName(QStringLiteral("avatarSettingsButton"));
    avatarButton_ = avatarButton;

    details_ = new QWidget;
    auto* column = new QVBoxLayout(details_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new SettingsSectionHeader(QStringLiteral("Профиль")));
    auto* account = new QHBoxLayout;
    account->setSpacing(8);
    accountMark_ = new QLabel;
    accountText_ = new QLabel;
    // The identity is account data, so any markup in it must appear literally.
    accountText_->setTextFormat(Qt::PlainText);
    account->addWidget(accountMark_);
    account->addWidget(accountText_, 1);
    column->addLayout(account);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    name_ = new AppTextField;
    name_->setLabel(QStringLiteral("Имя"));
    name_->setMaxLength(kNameMaxLength);
    nameRow->addWidget(name_, 1);
    save_ = new QWidget;
    save_->setObjectName(QStringLiteral("nameSaveButton"));
    save_->setFixedSize(48, 48);
    save_->setCursor(Qt::PointingHandCursor);
    // save_ is a plain QWidget without a click signal; eventFilter turns its mouse releases into
    // saves.
    save_->installEventFilter(this);
    auto* saveLayout = new QVBoxLayout(save_);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    saveIcon_ = new QLabel;
    saveIcon_->setAlignment(Qt::AlignCenter);
    // Icon and ring share one layout, and refresh keeps exactly one of them visible.
    saveRing_ = new KitCircularProgress(24);
    saveLayout->addWidget(saveIcon_, 0, Qt::AlignCenter);
    saveLayout->addWidget(saveRing_, 0, Qt::AlignCenter);
    nameRow->addWidget(save_);
    column->addLayout(nameRow);
    auto* passwordLabel = new QLabel(QStringLiteral("Изменить пароль"));
    passwordLabel->setContentsMargins(10, 4, 10, 4);
    password_ = new AppButton(passwordLabel);
    column->addWidget(password_, 0, Qt::AlignLeft);
    column->addStretch(1);

    // textEdited fires for typing but not for setText, so the text that refresh writes into the
    // field is not sent back to the holder.
    connect(name_->controller(), &QLineEdit::textEdited, this, [self](const QString& text) {
        if (self && self->holder_)
            self->holder_->nameController()->setText(text);
    });
    name_->setOnSubmitted([self](const QString&) {
        if (!self || !self->holder_)
            return;
        SettingsPageProvider* h = self->holder_;
        // Enter during a running save does not start a second one; it takes the reset branch, like
        // a name that cannot be saved.
        if (h->canChangeName() && !h->isNameSaving())
            spawn(h->changeName());
        else
            h->resetNameField();
    });
    // Must come before refresh, which takes the avatar's size from the width that avatarHost_ is
    // given here.
    placeParts();
    refresh();
}

// Accepts null, which leaves the block in its loading state. The old holder is disconnected from
// this widget only, its other listeners stay.
void ProfileSettings::setHolder(SettingsPageProvider* holder)
{
    if (holder_)
        disconnect(holder_, nullptr, this, nullptr);
    holder_ = holder;
    if (holder_)
        connect(holder_, &ChangeNotifier::changed, this, &ProfileSettings::refresh);
    shownImage_.clear();
    // The real size is 130 or 240, so 0 forces the next refresh to build the avatar anew for the
    // new holder.
    shownSize_ = 0;
    refresh();
}

bool ProfileSettings::showsPlaceholder() const
{
    return shownLoading_;
}

// Guards the click in eventFilter and includes the check for a null holder, so the caller may use
// holder_ straight after a true result. The loading part is the state as of the last refresh.
bool ProfileSettings::saveEnabled() const
{
    return holder_ && holder_->canChangeName() && !holder_->isNameSaving() && !shownLoading_;
}

bool ProfileSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == save_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && saveEnabled())
            spawn(holder_->changeName());
        // The release is consumed even when nothing is saved, so it does not travel on to the
        // parent widgets.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Called once, from the constructor, to swap the initial row for the layout that suits the current
// width; resizeEvent does the same swap later.
void ProfileSettings::placeParts()
{
    const bool small = profile_settings_detail::isSmallWindow(this);
    const int size = small ? 130 : 240;
    avatarHost_->setFixedSize(size, size);
    row_->removeWidget(avatarHost_);
    row_->removeWidget(details_);
    // A widget can have only one layout and setLayout refuses a second, so the old one goes first.
    // Deleting a layout does not delete the widgets it arranged.
    delete row_;
    QBoxLayout* layout = small ? static_cast<QBoxLayout*>(new QVBoxLayout) : static_cast<QBoxLayout*>(new QHBoxLayout);
    layout->setContentsMargins(small ? 16 : 0, 0, small ? 16 : 0, 0);
    layout->setSpacing(small ? 16 : 32);
    layout->addWidget(avatarHost_, 0, small ? Qt::AlignHCenter : Qt::AlignTop);
    layout->addWidget(details_, 1);
    setLayout(layout);
    // The pointer would dangle after the delete; later code reaches the current layout through
    // layout().
    row_ = nullptr;
    placeAvatarButton();
}

void ProfileSettings::placeAvatarButton()
{
    // Its own size, in the avatar box's lower right corner.
    avatarButton_->resize(avatarButton_->sizeHint());
    const int size = avatarHost_->width();
    // The button is in no layout, so its position is computed: a button 44 wide in a box of 240
    // goes to 196, in a box of 130 to 86.
    avatarButton_->move(size - avatarButton_->width(), size - avatarButton_->height());
    avatarButton_->raise();
}

void ProfileSettings::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int size = profile_settings_detail::isSmallWindow(this) ? 130 : 240;
    // The avatar box's width doubles as the record of which arrangement is in place, so ordinary
    // resizes skip the rebuild and only crossing the small-width limit gets through.
    if (size != avatarHost_->width()) {
        if (QLayout* old = layout()) {
            old->removeWidget(avatarHost_);
            old->removeWidget(details_);
            delete old;
        }
        const bool small = size == 130;
        avatarHost_->setFixedSize(size, size);
        QBoxLayout* fresh = small ? static_cast<QBoxLayout*>(new QVBoxLayout) : static_cast<QBoxLayout*>(new QHBoxLayout);
        fresh->setContentsMargins(small ? 16 : 0, 0, small ? 16 : 0, 0);
        fresh->setSpacing(small ? 16 : 32);
        fresh->addWidget(avatarHost_, 0, small ? Qt::AlignHCenter : Qt::AlignTop);
        fresh->addWidget(details_, 1);
        setLayout(fresh);
        placeAvatarButton();
        shownSize_ = 0;
        refresh();
    }
}

// Brings every part in line with the holder and the stored user. It runs on each change the holder
// signals, so the steps that would disturb the user or cost much are guarded by comparisons. No
// holder counts as loading.
void ProfileSettings::refresh()
{
    const MyTheme& theme = MyTheme::current();
    const bool loading = !holder_ || holder_->isProfileLoading();
    const auto user = SharedPrefs::instance().user();
    const auto& profile = holder_ ? holder_->profile() : std::nullopt;
    const int size = avatarHost_->width();
    // The avatar: a placeholder while loading, else the profile's (or the stored user's) picture.
    const QString image = profile ? profile->imageUrl.value_or(QString()) : (user ? user->image.value_or(QString()) : QString());
    // Recreates the avatar widget only when something it was built from differs, not for every
    // other change of the holder. On the first call avatar_ is null, which both forces the build
    // and makes the delete harmless.
    if (loading != shownLoading_ || image != shownImage_ || size != shownSize_ || !avatar_) {
        delete avatar_;
        if (loading) {
            avatar_ = new ProfileImagePlaceholder(size, ProfileImage::kDefaultRingWidth, avatarHost_);
        } else {
            std::optional<UserRank> rank = profile ? profile->rank : std::nullopt;
            if (!rank && user)
                rank = user->rank;
            avatar_ = new ProfileImage(image.isEmpty() ? std::nullopt : std::optional<QString>(image), size, std::nullopt, rank, {},
                                       avatarHost_);
        }
        avatar_->setGeometry(0, 0, size, size);
        // A child added to a parent that is already visible stays hidden until shown, and it is
        // stacked above its siblings, so the settings button has to be raised again.
        avatar_->show();
        avatarButton_->raise();
        shownImage_ = image;
        shownLoading_ = loading;
        shownSize_ = size;
    }
    avatarButton_->setEnabled(!loading);

    // The sign-in identity.
    AppIconData mark;
    QString identity;
    // The order decides: a Google or VK user is shown as such even if the profile also has an
    // Apple name or an e-mail address. The last branch prefers the profile's address to the stored
    // one and sets a mark only when there is an address.
    if (user && user->isGoogle()) {
        mark = AppIcons::googleMark();
        identity = user->googleEmail.value_or(QString());
    } else if (user && user->isVk()) {
        mark = AppIcons::vkMark();
        identity = user->vkEmail.value_or(QString());
    } else if (profile && profile->appleName) {
        mark = AppIcons::appleMark();
        identity = *profile->appleName;
    } else {
        identity = profile && profile->email ? *profile->email : (user ? user->email.value_or(QString()) : QString());
        if (!identity.isEmpty())
            mark = AppIcons::mail();
    }
    accountText_->setText(identity);
    accountMark_->setPixmap(mark.isValid() ? AppIcons::pixmap(mark, 22, theme.bodyTextStyle.color, devicePixelRatioF()) : QPixmap());
    accountMark_->setVisible(mark.isValid());

    // Written only when the texts differ, because setText moves the cursor to the end, which would
    // disturb someone typing in the middle of the name.
    if (holder_ && name_->controller()->text() != holder_->nameController()->text())
        name_->controller()->setText(holder_->nameController()->text());
    name_->setFieldEnabled(!loading);

    const bool saving = holder_ && holder_->isNameSaving();
    saveRing_->setVisible(saving);
    saveIcon_->setVisible(!saving);
    const bool can = holder_ && holder_->canChangeName();
    // Two separate signals are combined: the colour tells whether the name can be saved, the
    // halved alpha that it is not valid.
    QColor ink = can ? profile_settings_detail::kSaveGreen : theme.bodyTextStyle.color;
    if (holder_ && !holder_->nameValid())
        ink.setAlphaF(0.5);
    saveIcon_->setPixmap(AppIcons::pixmap(AppIcons::material(QStringLiteral("check")), 28, ink, devicePixelRatioF()));

    // "Изменить пароль" only for an account with an e-mail address.
    password_->setVisible(user && user->email && !user->email->isEmpty());
    // An empty handler replaces the earlier one, so a press during loading opens no dialog.
    if (loading)
        password_->setOnPressed({});
    else
        password_->setOnPressed([] { spawn(GlobalNavigator::instance().openDialog(Dialogs::changePasswordDialog())); });
}
