/*
 * Shows a search box whose query lives in the holder's text controller, with the line edit as a
 * view of it. Typing writes to the controller, and a controller change is written back to the edit
 * and, once the deferred connection is made, runs sync(). sync() shows or hides the buttons, sets
 * the search action and calls resizeEvent(), which lays out the children. The holder is held
 * through guarded pointers, so the field may outlive it and then acts as if the query were empty.
 */
#include "friends/widgets/user_search_field.h"

#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include "components/buttons/kit_icon_button.h"
#include "components/icons/app_icons.h"
#include "friends/providers/friends_provider.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace user_search_field_detail {
constexpr int kIconBox = 36;
constexpr int kGap = 8;
constexpr int kInset = 12;
} // namespace user_search_field_detail

namespace usfd = user_search_field_detail;

UserSearchField::UserSearchField(FriendsProvider* holder, QWidget* parent) : QWidget(parent), holder_(holder)
{
    setObjectName(QStringLiteral("UserSearchField"));
    const MyTheme& t = MyTheme::current();
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("userSearchEdit"));
    edit_->setFrame(false);
    edit_->setPlaceholderText(QStringLiteral("Поиск..."));
    edit_->setFont(t.bodyTextStyle.withSize(16).font());
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }")
                             .arg(t.bodyTextStyle.color.name(QColor::HexArgb)));
    edit_->setText(holder_ ? holder_->controller.text() : QString());
    // The button's action captures this guarded copy, so a click after the holder is gone does
    // nothing.
    QPointer<FriendsProvider> h = holder_;
    clear_ = new KitIconButton(AppIcons::close(), 20, usfd::kIconBox, [h] {
        if (h)
            h->clearList();
    }, this);
    clear_->setObjectName(QStringLiteral("userSearchClear"));
    // Built without an action; sync() supplies one while there is a query.
    search_ = new KitIconButton(AppIcons::search(), 22, usfd::kIconBox, {}, this);
    search_->setObjectName(QStringLiteral("userSearchButton"));
    // Typing writes the query; a change of the query (trimmed, cleared) shows in the field.
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited comes only from the user's own edits, so the setText() below cannot loop back
        // into the controller.
        if (holder_)
            holder_->controller.setText(text);
    });
    connect(edit_, &QLineEdit::returnPressed, this, [this] {
        if (holder_)
            spawn(holder_->findFriends());
    });
    if (holder_)
        connect(&holder_->controller, &TextEditingController::textChanged, this, [this](const QString& text) {
            // setText() moves the cursor to the end, so writing back an identical text would throw
            // the user out of the middle of a word. Only a query that really differs, such as a
            // trimmed one, replaces the text.
            if (edit_->text() != text)
                edit_->setText(text);
        });
    // The buttons follow the text from a later turn on.
    QPointer<UserSearchField> self(this);
    // Both the field and the holder are checked again because either may be gone by the time the
    // timer fires. The closing sync() picks up changes made before the connection existed.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->holder_)
            return;
        self->listening_ = true;
        connect(&self->holder_->controller, &TextEditingController::textChanged, self, &UserSearchField::sync);
        self->sync();
    });
    sync();
}

bool UserSearchField::smallWindow() const
{
    const QWidget* win = window();
    return SizeExtensions::isSm(double(win ? win->width() : width()));
}

bool UserSearchField::searchEnabled() const
{
    // isVisible() also requires the ancestors to be shown, so this is false while the field is not
    // on screen, whatever the query.
    return search_->isVisible() && holder_ && !holder_->controller.text().isEmpty();
}

bool UserSearchField::showsLeadingIcon() const
{
    return smallWindow();
}

void UserSearchField::sync()
{
    const bool empty = !holder_ || holder_->controller.text().isEmpty();
    clear_->setVisible(!empty);
    const bool small = smallWindow();
    search_->setVisible(!small);
    QPointer<FriendsProvider> h = holder_;
    if (empty)
        search_->setOnPressed({});
    else
        search_->setOnPressed([h] {
            if (h)
                spawn(h->findFriends());
        });
    // Showing or hiding the clear button changes the room for the text without any resize, so the
    // layout is run by hand. The handler does not use its event, which is why null is accepted.
    resizeEvent(nullptr);
    update();
}

QSize UserSearchField::sizeHint() const
{
    return {kMaxWidth, kHeight};
}

void UserSearchField::resizeEvent(QResizeEvent*)
{
    const bool small = smallWindow();
    // At 440 wide on a larger window the search button takes 36 + 8 = 44 and the box 396. With the
    // clear button shown, the edit gets 396 − 12 − 36 − 4 = 344 and ends at 356, just before the
    // clear button at 358.
    const int searchW = small ? 0 : usfd::kIconBox + usfd::kGap;
    const int boxW = std::max(0, width() - searchW);
    const int lead = small ? usfd::kIconBox : usfd::kInset;
    // isVisibleTo(this) ignores whether the window is shown yet, so a layout made before the first
    // show already reserves the button's place.
    const int clearW = clear_->isVisibleTo(this) ? usfd::kIconBox : 0;
    edit_->setGeometry(lead, 0, std::max(0, boxW - lead - clearW - 4), height());
    clear_->setGeometry(boxW - usfd::kIconBox - 2, (height() - usfd::kIconBox) / 2, usfd::kIconBox, usfd::kIconBox);
    search_->setGeometry(width() - usfd::kIconBox, (height() - usfd::kIconBox) / 2, usfd::kIconBox, usfd::kIconBox);
    // A resize can cross the small-window limit without a change of text, so the search button is
    // corrected here too, and only when its state is wrong.
    if (search_->isVisibleTo(this) == small)
        search_->setVisible(!small);
}

void UserSearchField::paintEvent(QPaintEvent*)
{
    const MyTheme& t = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool small = smallWindow();
    const int searchW = small ? 0 : usfd::kIconBox + usfd::kGap;
    // Half of the 1.5 pen falls outside the rectangle, so an inset of 0.75 keeps the whole border
    // inside the widget.
    const QRectF box(0.75, 0.75, std::max(0, width() - searchW) - 1.5, height() - 1.5);
    QColor border = edit_->hasFocus() ? t.accentColor : t.inputBorderColor;
    p.setPen(QPen(border, 1.5));
    p.setBrush(t.cardColor);
    p.drawRoundedRect(box, t.borderRadius, t.borderRadius);
    // The icon spans x = 9 to 31, within the 36 that the layout keeps free before the edit.
    if (small)
        AppIcons::paint(p, QRectF((usfd::kIconBox - 22) / 2.0 + 2, (height() - 22) / 2.0, 22, 22), AppIcons::search(),
                        t.foregroundColor);
}
