/*
 * Draws a thumb button with its number for likes and for dislikes, and turns taps into requests to
 * the CommentsProvider. The row is a snapshot: counts, mark and the signed-in check are fixed when
 * it is built, and later only the colours follow the theme. A tap runs from the icon button
 * through the closure made in the constructor to tapped, which compares it with the stored mark to
 * pick the request. The provider is held weakly, so a row that outlives it ignores taps.
 */
#include "anime_description_page/widgets/comments/like_dislike_buttons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "anime_description_page/models/comment.h"
#include "anime_description_page/providers/comments_provider.h"
#include "anime_description_page/widgets/comments/comment_label.h"
#include "anime_description_page/widgets/text_placeholder.h"
#include "components/buttons/kit_icon_button.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/shared_prefs.h"

LikeDislikeButton::LikeDislikeButton(qint64 count, const AppIconData& icon, bool marked, std::function<void()> action,
                                     QWidget* parent)
    : QWidget(parent), marked_(marked)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    button_ = new KitIconButton(icon, kIconSize, kBoxSize, std::move(action), this);
    button_->setColor(colour());
    // The label receives a colour rule instead of a colour, so it can work the colour out again
    // for another theme. The rule captures marked by value and needs nothing else from this
    // button.
    count_ = new CommentLabel(QString::number(count), [marked](const MyTheme& theme) {
        return marked ? theme.foregroundColor : theme.secondaryTextStyle.color;
    }, this);
    row->addWidget(button_);
    row->addWidget(count_);
}

// Has to make the same choice as the label's colour rule in the constructor, or the icon and its
// number would differ in colour.
QColor LikeDislikeButton::colour() const
{
    const MyTheme& theme = MyTheme::current();
    return marked_ ? theme.foregroundColor : theme.secondaryTextStyle.color;
}

void LikeDislikeButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A theme applied: the icon takes its colour anew (the count label does so itself).
    if (event->type() == QEvent::PaletteChange)
        button_->setColor(colour());
}

QString LikeDislikeButton::countText() const
{
    return count_->text();
}

AppIconData LikeDislikeButtons::thumbUp()
{
    return AppIcons::material(QStringLiteral("thumb-up"));
}

AppIconData LikeDislikeButtons::thumbDown()
{
    return AppIcons::material(QStringLiteral("thumb-down"));
}

LikeDislikeButtons::LikeDislikeButtons(CommentsProvider* provider, qint64 id, qint64 disLikes, qint64 likes,
                                       std::optional<bool> userLike, QWidget* openReplies,
                                       std::optional<qint64> parentId, QWidget* parent)
    : QWidget(parent), provider_(provider), id_(id), userLike_(userLike), parentId_(parentId)
{
    // Read once: after a later sign-in these buttons stay inert until the row is built anew,
    // because an empty action was already handed to them.
    const bool signedIn = SharedPrefs::instance().user().has_value();
    auto action = [this, signedIn](bool like) -> std::function<void()> {
        if (!signedIn)
            return {};
        return [this, like] { tapped(like); };
    };
    // Highlighted in the foreground colour when it is the user's mark, else the secondary text colour.
    like_ = new LikeDislikeButton(likes, thumbUp(), userLike == true, action(true), this);
    // userLike has three states: true marks the like, false the dislike, and empty equals neither,
    // so at most one button is highlighted.
    dislike_ = new LikeDislikeButton(disLikes, thumbDown(), userLike == false, action(false), this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(like_);
    row->addWidget(dislike_);
    row->addStretch(1);
    if (openReplies)
        row->addWidget(openReplies);
}

void LikeDislikeButtons::tapped(bool like)
{
    if (!provider_)
        return;
    // While the item's request runs a tap does nothing (the item shows busy).
    if (const Comment* c = provider_->commentById(parentId_.value_or(id_))) {
        // With parentId_ set, id_ names a reply, which is looked up inside its parent comment. If
        // the comment or the reply is not found, nothing counts as busy and the request still goes
        // out.
        const Reply* r = parentId_ ? c->replyById(id_) : nullptr;
        if (parentId_ ? r && r->isBusy : c->isBusy)
            return;
    }
    // With a stored like, tapping like removes the mark, while tapping dislike calls rate with
    // false and the old mark true. With no mark stored the comparison fails for both buttons, so
    // either tap rates.
    if (userLike_ == like)
        spawn(provider_->removeMark(id_, parentId_));
    else
        spawn(provider_->rate(id_, like, userLike_, parentId_));
}

LikeDislikeButtonsPlaceholder::LikeDislikeButtonsPlaceholder(QWidget* parent) : QWidget(parent)
{
    const QColor muted = MyTheme::current().mutedTextColor;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Icons, sizes and spacing equal those of the real row, so the layout hardly moves when that
    // row takes its place.
    for (const AppIconData& icon : {LikeDislikeButtons::thumbUp(), LikeDislikeButtons::thumbDown()}) {
        auto* b = new KitIconButton(icon, LikeDislikeButton::kIconSize, LikeDislikeButton::kBoxSize, {}, this);
        b->setColor(muted);
        row->addWidget(b);
        row->addWidget(new TextPlaceholder(QStringLiteral("123"), std::nullopt, std::nullopt, this));
    }
    row->addStretch(1);
}
