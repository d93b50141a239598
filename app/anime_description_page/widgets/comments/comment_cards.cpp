/*
 * Builds comment and reply cards from the provider's data and keeps them in step with it. On a
 * change a CommentCard compares a signature of its data with the one shown and, if they differ,
 * builds its whole content anew. Replaced widgets are retired, not deleted at once, because one of
 * them may have caused the rebuild. Open forms are parked on the card and placed again, so typing
 * survives. When a card is recycled, stowState() hands forms and animation states to
 * CommentsListMemory, and the comment's next card takes them back.
 */
#include "anime_description_page/widgets/comments/comment_cards.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtMath>
#include <optional>
#include <utility>

#include "anime_description_page/providers/comments_provider.h"
#include "anime_description_page/title_page_hosts.h"
#include "anime_description_page/services/comments_hooks.h"
#include "anime_description_page/widgets/comments/comment_alerts.h"
#include "anime_description_page/widgets/comments/comment_forms.h"
#include "anime_description_page/widgets/comments/comment_label.h"
#include "anime_description_page/widgets/comments/comment_text.h"
#include "anime_description_page/widgets/comments/like_dislike_buttons.h"
#include "components/popup_item.h"
#include "anime_description_page/widgets/text_placeholder.h"
#include "components/animation/animated_size_box.h"
#include "components/animation/kit_animation.h"
#include "components/buttons/kit_icon_button.h"
#include "components/icons/app_icon.h"
#include "components/kit_linear_progress.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "user_profile_page/widgets/profile_image.h"
#include "utils/async.h"
#include "utils/formatting.h"
#include "utils/my_theme.h"
#include "utils/shared_prefs.h"
#include "utils/size_extensions.h"

namespace comment_cards_detail {
// A left button released over the widget it was pressed on (the widget holds the mouse from the
// press on, so a release elsewhere still comes to it).
bool isLeftClick(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* e = static_cast<QMouseEvent*>(event);
    const auto* w = qobject_cast<QWidget*>(watched);
    return e->button() == Qt::LeftButton && w && w->rect().contains(e->position().toPoint());
}

// The property that marks a retired widget (hidden, deleted when control is back in the event loop).
const char* const kRetired = "retired";

// A widget without the property gives an invalid variant, which reads as false, so only widgets
// marked by retireCommentWidget() count.
bool isRetired(const QObject* o)
{
    return o->property(kRetired).toBool();
}

// Purple accent of an admin acting on someone else's item.
const QColor kAdminColor = QColor(0xE0, 0x40, 0xFB);
constexpr int kSmallAvatar = 50;
constexpr int kAvatar = 80;
constexpr int kStripWidth = 3;

// The author name shrinks down to this size before it is cut.
constexpr int kNameMinPixelSize = 12;

QColor bodyColour(const MyTheme& theme)
{
    return theme.bodyTextStyle.color;
}

QColor secondaryColour(const MyTheme& theme)
{
    return theme.secondaryTextStyle.color;
}

// A label in the body font whose colour follows the theme.
CommentLabel* cardLabel(const QString& text, QWidget* parent, CommentLabel::ColourRole colour, bool bold = false,
                        qreal size = 0)
{
    auto* label = new CommentLabel(text, std::move(colour), parent);
    QFont font = MyTheme::current().bodyTextStyle.font();
    font.setBold(bold);
    // A size of 0 keeps the size of the theme's font.
    if (size > 0)
        font.setPixelSize(int(size));
    label->setFont(font);
    return label;
}

bool cardIsSmall(const QWidget* w)
{
    // The window's width decides, not the card's. While the window has no width, 1280 stands in
    // for it.
    const QWidget* top = w->window();
    return SizeExtensions::isSm(top && top->width() > 0 ? top->width() : 1280);
}

int avatarSize(const QWidget* w)
{
    return cardIsSmall(w) ? kSmallAvatar : kAvatar;
}

// The strip under the avatar: a vertical indeterminate progress, a thread line, or nothing.
class ThreadStrip : public QWidget {
public:
    enum class Mode { none, line, busy };
    explicit ThreadStrip(Mode mode, QWidget* parent = nullptr) : QWidget(parent), mode_(mode)
    {
        setFixedWidth(kStripWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        if (mode_ == Mode::busy) {
            // The animation belongs to the strip and ends with it, so a rebuild that replaces a
            // busy strip needs no stop call.
            auto* run = new KitAnimationController(1200, this);
            connect(run, &KitAnimationController::valueChanged, this, [this](double v) {
                phase_ = v;
                update();
            });
            run->repeat(false);
        }
        setProperty("lineOpacity", 0.0);
        setObjectName(mode == Mode::busy ? QStringLiteral("busyStrip")
                                         : mode == Mode::line ? QStringLiteral("threadLine") : QString());
    }

    // How much of the thread line shows (it fades in and out; the busy strip always shows whole).
    void setLineOpacity(double opacity)
    {
        // An equal value returns early, which saves a repaint when a rebuild sets the same opacity
        // again.
        if (lineOpacity_ == opacity)
            return;
        lineOpacity_ = opacity;
        setProperty("lineOpacity", opacity);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Only the busy mode is told apart here. A strip of mode none still paints while its
        // opacity is above 0, which lets the line fade out after a rebuild has already chosen
        // none.
        const double opacity = mode_ == Mode::busy ? 1.0 : lineOpacity_;
        if (opacity <= 0)
            return;
        QPainter p(this);
        const MyTheme& t = MyTheme::current();
        QColor line = t.mutedTextColor;
        line.setAlphaF(0.5 * opacity);
        p.fillRect(rect(), line);
        if (mode_ == Mode::busy) {
            // The runner takes 30 % of the height and enters and leaves completely: in a strip 100
            // high its top goes from -30 at phase 0 over 35 at 0.5 to 100 at 1.
            const qreal h = height() * 0.3;
            p.fillRect(QRectF(0, (height() + h) * phase_ - h, width(), h), t.accentColor);
        }
    }

private:
    Mode mode_;
    double phase_ = 0;
    double lineOpacity_ = 0;
};

// The crowns of a comment card, painted above everything the card holds.
class CrownLayer : public QWidget {
public:
    explicit CrownLayer(CommentCard* card) : QWidget(card), card_(card)
    {
        setObjectName(QStringLiteral("crownLayer"));
        // The layer covers the whole card, so without this it would take the clicks meant for the
        // avatar, the buttons and the forms under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (const CommentCard::CrownMark& mark : card_->crowns()) {
            // crowns() returns only shapes that passed isDrawable(), and five values are read here
            // without a further check.
            const QList<double>& shape = mark.shape;
            // As Crown draws it: the crown stands on the bottom centre of its box, the box turned.
            const QSizeF crown(shape[1] * mark.box.width(), shape[0] * mark.box.height());
            p.save();
            // The steps act on the crown from the last to the first: it is moved to stand centred
            // on the box's lower edge, and then turned about the box's centre. With a box 16 high
            // and a crown 10 high the crown starts at 8 - 10 = -2 and ends at 8, which is the
            // lower edge. In another order it would turn about a corner.
            p.translate(mark.box.center());
            p.rotate(qRadiansToDegrees(Crown::kAvatarTilt));
            p.translate(-crown.width() / 2, mark.box.height() / 2 - crown.height());
            CrownPainter(shape[3], shape[2], shape[4]).paint(p, crown.width(), crown.height());
            p.restore();
        }
    }

private:
    CommentCard* card_;
};

// The replies toggle's arrow: points down while the replies are folded and turns half a
// revolution with the section's opening, its colour going from the secondary text colour to the
// accent colour on the way. "turn" holds the angle in degrees.
class TurnArrow : public QWidget {
public:
    static constexpr int kSize = 20;
    TurnArrow(KitAnimationController* expansion, QWidget* parent) : QWidget(parent), expansion_(expansion)
    {
        setObjectName(QStringLiteral("repliesArrow"));
        setFixedSize(kSize, kSize);
        connect(expansion, &KitAnimationController::valueChanged, this, [this] { sync(); });
        sync();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MyTheme& t = MyTheme::current();
        const double v = expansion_ ? expansion_->value() : 0;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The origin goes to the middle for the turn and back by half the icon, so the arrow turns
        // about its own centre; at half the opening it stands at 90 degrees.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(180.0 * v);
        p.translate(-kSize / 2.0, -kSize / 2.0);
        p.drawPixmap(0, 0, AppIcons::pixmap(AppIcons::angleDown(), kSize, KitColors::lerp(t.secondaryTextStyle.color, t.accentColor, v),
                                            devicePixelRatioF()));
    }

private:
    void sync()
    {
        setProperty("turn", 180.0 * (expansion_ ? expansion_->value() : 0));
        update();
    }
    QPointer<KitAnimationController> expansion_;
};

// Room above a crowned avatar for its crown (a third of the avatar high, and a little air).
int crownRoom(int avatar)
{
    // An avatar of 80 gets 26 + 4 = 30 and one of 50 gets 16 + 4 = 20, as the division drops the
    // remainder.
    return avatar / 3 + 4;
}

constexpr int kMenuIconSize = 22;
constexpr int kMenuButtonSize = 36;

QWidget* menuButtonFor(QWidget* parent)
{
    auto* b = new KitIconButton(AppIcons::material(QStringLiteral("more-vert")), kMenuIconSize, kMenuButtonSize, {}, parent);
    b->setObjectName(QStringLiteral("commentMenuButton"));
    return b;
}

// Joins the values whose change calls for new widgets. A value that a card shows but that is
// missing here does not refresh the card by itself, so a newly shown field belongs here too. The
// vote has three states: 1 and 0 for the two votes and 2 when there is none.
QString signature(const CommentBase& c)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
        .arg(c.text)
        .arg(c.likes)
        .arg(c.disLikes)
        .arg(c.userLike ? (*c.userLike ? 1 : 0) : 2)
        .arg(c.isToxic)
        .arg(c.containsSpoilers)
        .arg(c.isBusy)
        .arg(c.answerOpen)
        .arg(c.editOpen);
}

void openProfile(qint64 userId)
{
    CommentsHooks::instance().pushNamed(QStringLiteral("/profile/") + QString::number(userId));
}

// The header: name over the relative date.
QWidget* headerFor(const CommentBase& item, QWidget* parent)
{
    // The header does not handle clicks itself: the card that asks for it installs itself as event
    // filter and opens the profile.
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("commentHeader"));
    header->setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(header);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* name = cardLabel(item.userName, header, bodyColour, true);
    name->setObjectName(QStringLiteral("userName"));
    name->setOneLineFit(kNameMinPixelSize);
    col->addWidget(name);
    auto* date = cardLabel(DateTimeExtensions::timeAgoString(item.date), header, secondaryColour, false, 13);
    date->setObjectName(QStringLiteral("commentDate"));
    col->addWidget(date);
    return header;
}

// The menu belongs to `owner`. An entry's action may rebuild the card that holds `owner` (the
// holder notifies at once); the card retires what it replaces, so the menu and its owner are still
// there when Qt's menu returns from running the entry.
QMenu* showMenu(QWidget* owner, QWidget* anchor, const QList<CommentMenuEntry>& entries)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("commentMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const CommentMenuEntry& e : entries) {
        auto* action = new QWidgetAction(menu);
        auto* item = new PopupItem(e.icon, e.label, e.color);
        action->setDefaultWidget(item);
        action->setText(e.label);
        // Each handler keeps its own copy of the action, because `entries` is usually the
        // temporary result of buildMenuItems() and is gone before the user chooses.
        auto run = e.action;
        QObject::connect(action, &QAction::triggered, menu, [run] {
            if (run)
                run();
        });
        menu->addAction(action);
    }
    // popup() returns at once, with the menu's corner at the anchor's lower left, and the choice
    // arrives later through the actions.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    return menu;
}
} // namespace comment_cards_detail

using namespace comment_cards_detail;

// Takes a widget out of use while its own code may still be running further up the call stack: it
// leaves the layout, is hidden and marked, and is deleted by the event loop. Null and a second
// call do nothing. Until then it is still a child of its parent, so code that searches children
// has to skip it with isRetired().
void retireCommentWidget(QWidget* widget)
{
    if (!widget || isRetired(widget))
        return;
    if (QWidget* parent = widget->parentWidget())
        if (QLayout* layout = parent->layout())
            layout->removeWidget(widget);
    widget->hide();
    widget->setProperty(kRetired, true);
    widget->deleteLater();
}

// ---- CommentsListMemory -------------------------------------------------------------------------

CommentsListMemory::~CommentsListMemory() = default;

void CommentsListMemory::clear()
{
    items_.clear();
    // Stowed forms are children of parking(), so emptying the map alone would leave the widgets
    // there with nothing pointing to them.
    for (const CardState& state : std::as_const(stowed_))
        retireForms(state);
    stowed_.clear();
}

void CommentsListMemory::stow(qint64 commentId, CardState state)
{
    // A comment has one stowed state. The forms of an earlier one are retired before it is
    // overwritten, since afterwards they could no longer be reached.
    auto it = stowed_.find(commentId);
    if (it != stowed_.end())
        retireForms(*it);
    stowed_.insert(commentId, std::move(state));
}

std::optional<CommentsListMemory::CardState> CommentsListMemory::takeStowed(qint64 commentId)
{
    // The state is handed over once: it leaves the map, and the card that takes it has to give the
    // forms a new parent.
    auto it = stowed_.find(commentId);
    if (it == stowed_.end())
        return std::nullopt;
    CardState state = std::move(*it);
    stowed_.erase(it);
    return state;
}

QWidget* CommentsListMemory::parking()
{
    // Made on first use and not shown here. It has no parent widget, so the forms under it outlive
    // the card they came from, and they are destroyed with it when the memory goes.
    if (!parking_) {
        parking_ = std::make_unique<QWidget>();
        parking_->setObjectName(QStringLiteral("stowedForms"));
    }
    return parking_.get();
}

void CommentsListMemory::retireForms(const CardState& state)
{
    for (const StowedForm& f : state.forms)
        retireCommentWidget(f.form);
}

// ---- CommentBody --------------------------------------------------------------------------------

CommentBody::CommentBody(CommentsProvider* provider, CommentsListMemory* memory, const CommentBase& item,
                         QWidget* parent)
    : QWidget(parent)
{
    // This pointer serves the constructor only. The handlers below look the item up by id again
    // through a guarded pointer, because clear() may have emptied the memory, or the memory may be
    // gone, by the time they run.
    CommentsListMemory::Item* remembered = memory ? &memory->item(item.id) : nullptr;
    text_ = new CommentText;
    text_->setText(item.text);
    text_->setInteractiveLinks(true);
    // Restored before the signal is connected, so that setting the state does not write it back to
    // the memory.
    if (remembered)
        text_->setExpanded(remembered->textExpanded);
    QPointer<CommentsListMemory> mem = memory;
    const qint64 id = item.id;
    connect(text_, &CommentText::expandedChanged, this, [mem, id](bool expanded) {
        if (mem)
            mem->item(id).textExpanded = expanded;
    });
    QPointer<CommentsProvider> p = provider;
    text_->setOnLinkTapPause([p] {
        if (p && p->player())
            p->player()->pause(false, true);
    });
    // The cover shows for a comment with spoilers until the memory says it was dismissed: the
    // first card of such a comment starts covered, a later one starts revealed.
    const bool spoilerShown = item.containsSpoilers && !(remembered && remembered->spoilerDismissed);
    // The covers are nested: the text lies in the spoiler cover, and that in the report cover.
    // Both start with an empty action because their real actions need pointers to the finished
    // covers; these are set further down.
    spoiler_ = new SpoilerAlert({}, text_, !spoilerShown);
    spoiler_->setObjectName(QStringLiteral("spoilerAlert"));
    // Three conditions have to meet: the user hides reported comments, this one is marked, and its
    // cover was not dismissed before.
    const bool reported =
        SharedPrefs::instance().hideReported() && item.isToxic && !(remembered && remembered->reportDismissed);
    reported_ = new ReportedAlert(reported, {}, spoiler_);
    reported_->setObjectName(QStringLiteral("reportedAlert"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    // Unfolding, folding and the covers' changes resize the whole from its top.
    resize_ = new AnimatedSizeBox(reported_, kResizeMs, this);
    resize_->setObjectName(QStringLiteral("commentTextSize"));
    col->addWidget(resize_);
    // The covers tell the list's memory, so a recycled card comes back uncovered.
    QPointer<SpoilerAlert> sp = spoiler_;
    spoiler_->setOnReveal([mem, id, sp] {
        if (mem)
            mem->item(id).spoilerDismissed = true;
        // The click only runs this action; the cover itself stays until it is told here.
        if (sp)
            sp->setRevealed(true);
    });
    QPointer<ReportedAlert> rp = reported_;
    reported_->setOnEnd([mem, id, rp] {
        if (mem)
            mem->item(id).reportDismissed = true;
        if (rp)
            rp->setShown(false);
    });
}

// ---- ReplyCard ----------------------------------------------------------------------------------

ReplyCard::ReplyCard(const Reply& reply, bool last, CommentsProvider* provider, CommentsListMemory* memory,
                     CommentCard* owner, QWidget* parent)
    : QWidget(parent), provider_(provider), reply_(reply), replyId_(reply.id)
{
    setObjectName(QStringLiteral("replyCard"));
    // The card of the highlighted reply offers itself as the anchor for that reply, and its
    // destructor withdraws the offer.
    if (provider && provider->highlightedReplyId() == reply.id)
        provider->setReplyAnchor(this);
    // Replies use four fifths of the comment's avatar size: 40 instead of 50 and 64 instead of 80.
    const int size = avatarSize(parent ? parent : this) * 4 / 5;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(10);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    auto* avatar = new ProfileImage(reply.imageUrl.isEmpty() ? std::nullopt : std::optional<QString>(reply.imageUrl),
                                    size, std::nullopt, reply.userRank, {}, this);
    avatar->setCursor(Qt::PointingHandCursor);
    avatar->installEventFilter(this);
    avatar_ = avatar;
    left->addWidget(avatar, 0, Qt::AlignHCenter);
    // A busy reply gets the running strip even when it is the last one.
    const auto mode = reply.isBusy ? ThreadStrip::Mode::busy : last ? ThreadStrip::Mode::none : ThreadStrip::Mode::line;
    left->addWidget(new ThreadStrip(mode, this), 1, Qt::AlignHCenter);
    row->addLayout(left);

    auto* col = new QVBoxLayout;
    col->setSpacing(4);
    auto* top = new QHBoxLayout;
    header_ = headerFor(reply, this);
    header_->installEventFilter(this);
    top->addWidget(header_, 1);
    if (SharedPrefs::instance().user()) {
        menuButton_ = menuButtonFor(this);
        auto* button = static_cast<KitIconButton*>(menuButton_);
        button->setOnPressed([this] { showMenu(this, menuButton_, buildMenuItems()); });
        top->addWidget(menuButton_, 0, Qt::AlignTop);
    }
    col->addLayout(top);
    QPointer<CommentsProvider> p = provider;
    auto close = [p] {
        if (p)
            p->closeAnswerAndEdit();
    };
    // Forms come from the owning card, which returns the one it already keeps for this reply. That
    // way text being typed survives when the reply cards are made anew. Without an owner a fresh
    // form is made.
    QPointer<CommentCard> keeper = owner;
    auto form = [keeper](bool edit, qint64 id, const std::function<CommentForm*()>& make) {
        return keeper ? keeper->formFor(edit, id, make) : make();
    };
    // The edit form takes the place of both the text and the like buttons, so body_ is set only in
    // the other branch.
    if (reply.editOpen) {
        col->addWidget(form(true, reply.id, [=] {
            return new EditCommentForm(provider, close, reply.id, reply.containsSpoilers, reply.text, reply.parentId);
        }));
    } else {
        body_ = new CommentBody(provider, memory, reply, this);
        col->addWidget(body_);
        col->addWidget(new LikeDislikeButtons(provider, reply.id, reply.disLikes, reply.likes, reply.userLike, nullptr,
                                              reply.parentId, this));
    }
    // The form is kept under the reply's own id but is given the parent's id, the same one the
    // comment's own answer form gets, so the answer goes to the same thread.
    if (reply.answerOpen)
        col->addWidget(form(false, reply.id, [=] { return new AnswerForm(provider, close, reply.parentId); }));
    row->addLayout(col, 1);
}

ReplyCard::~ReplyCard()
{
    // A retired card is destroyed after its replacement has been built and has registered itself.
    // The comparison keeps the old card from clearing the new card's anchor.
    if (provider_ && provider_->replyAnchor() == this)
        provider_->setReplyAnchor(nullptr);
}

QList<CommentMenuEntry> ReplyCard::buildMenuItems() const
{
    QList<CommentMenuEntry> out;
    const auto user = SharedPrefs::instance().user();
    const bool author = user && user->userId == reply_.userId;
    const bool admin = user && user->isAdmin;
    // The accent marks an admin working on someone else's reply; for the admin's own replies the
    // entries keep the usual colour.
    const std::optional<QColor> accent = admin && !author ? std::optional<QColor>(kAdminColor) : std::nullopt;
    // The actions hold a guarded provider and plain ids instead of this card, because the first
    // effect of an action may be a rebuild that retires the card.
    QPointer<CommentsProvider> p = provider_;
    const qint64 id = reply_.id;
    const qint64 parent = reply_.parentId;
    // Changing and deleting are for the author and for admins. Answering is offered without a
    // condition, and reporting to a signed-in user who is not the author.
    if (user && (author || admin)) {
        out.append({AppIcons::document(), QStringLiteral("Изменить"), accent, [p, parent, id] {
                        if (p)
                            p->openEditReply(parent, id);
                    }});
        out.append({AppIcons::close(), QStringLiteral("Удалить"), accent, [p, parent, id] {
                        if (p)
                            spawn(p->deleteComment(id, parent));
                    }});
    }
    out.append({AppIcons::material(QStringLiteral("comment")), QStringLiteral("Ответить"), std::nullopt, [p, parent, id] {
                    if (p)
                        p->openAnswerReply(parent, id);
                }});
    if (user && !author)
        out.append({AppIcons::danger(), QStringLiteral("Report"), std::nullopt, [p, parent, id] {
                        if (p)
                            spawn(p->report(id, parent));
                    }});
    return out;
}

bool ReplyCard::eventFilter(QObject* watched, QEvent* event)
{
    if (isLeftClick(watched, event)) {
        if (watched == avatar_) {
            // The avatar pauses the page player first (closing its picture-in-picture); the header does not.
            if (provider_ && provider_->player())
                provider_->player()->pause(true, true);
            openProfile(reply_.userId);
            return true;
        }
        if (watched == header_) {
            openProfile(reply_.userId);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- CommentCard --------------------------------------------------------------------------------

CommentCard::CommentCard(CommentsProvider* provider, CommentsListMemory* memory, int position, qint64 commentId,
                         SmoothAutoScrollController* scrollController, QWidget* parent)
    : QWidget(parent), provider_(provider), memory_(memory), position_(position), commentId_(commentId),
      scroll_(scrollController)
{
    setObjectName(QStringLiteral("commentCard"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 10, 12, 10);
    // The crown layer and both animations have to exist before takeStowedState() and rebuild() run
    // at the end, as those use them without a check.
    crownLayer_ = new CrownLayer(this);
    threadLine_ = new KitAnimationController(kThreadLineMs, this);
    connect(threadLine_, &KitAnimationController::valueChanged, this, [this](double v) {
        if (auto* strip = static_cast<ThreadStrip*>(strip_))
            strip->setLineOpacity(v);
    });
    expansion_ = new KitAnimationController(kRepliesMs, this);
    connect(expansion_, &KitAnimationController::valueChanged, this, [this](double v) {
        if (replies_) {
            // The section opens by its height limit: a wanted height of 400 at 0.25 allows 100. At
            // 1 a large surplus is added, so that the section can still grow, for example when a
            // form opens in it, without being cut.
            replies_->setMaximumHeight(int(v * replies_->sizeHint().height()) + (v >= 1.0 ? QWIDGETSIZE_MAX / 2 : 0));
            replies_->setVisible(v > 0);
        }
        // The replies' crowns depend on how much of the section is open, so each step of the
        // opening has to repaint them.
        crownLayer_->update();
    });
    connect(expansion_, &KitAnimationController::completed, this, [this] {
        // A finished opening ends here as well, hence the check for 0. Only a fold started by
        // toggleReplies() sets the flag, and syncReplies() then finds the replies unwanted and
        // removes their cards.
        if (expansion_->value() <= 0 && dropRepliesAfterReverse_) {
            dropRepliesAfterReverse_ = false;
            syncReplies();
        }
    });
    if (provider_)
        connect(provider_, &ChangeNotifier::changed, this, &CommentCard::rebuild);
    if (scroll_)
        scroll_->registerItem(position_, this);
    // The stowed state comes first: the returned forms must be in forms_ when rebuild() asks for
    // them, or it would make new ones, and the restored animation values decide how the replies
    // and the thread line are shown.
    takeStowedState();
    rebuild();
}

CommentCard::~CommentCard()
{
    if (scroll_)
        scroll_->unregisterItem(position_, this);
}

void CommentCard::rebind(int position, qint64 commentId)
{
    // The old registration is withdrawn with the old position, so this has to happen before
    // position_ is overwritten below.
    if (scroll_) {
        scroll_->unregisterItem(position_, this);
        scroll_->registerItem(position, this);
    }
    const bool other = commentId != commentId_;
    position_ = position;
    commentId_ = commentId;
    // For another comment the animations start from rest unless a stowed state replaces that. This
    // method does not stow the old comment's state: whoever wants to keep it calls stowState()
    // first.
    if (other) {
        // The signature holds no comment id, so two comments with equal text and counts could
        // match. Clearing it forces the rebuild.
        shown_.clear();
        dropRepliesAfterReverse_ = false;
        expansion_->setValue(0);
        threadLineSet_ = false;
        takeStowedState();
    }
    rebuild();
}

namespace comment_cards_detail {
CommentsListMemory::Motion motionOf(const KitAnimationController* c)
{
    return {c->value(), c->isForward(), c->isAnimating()};
}

void resume(KitAnimationController* c, const CommentsListMemory::Motion& m)
{
    // The value is set first, and then a running animation goes on from there in its old
    // direction: one stowed at 0.4 while opening continues from 0.4 to 1. One that stood still
    // just keeps its value.
    c->setValue(m.value);
    if (!m.running)
        return;
    if (m.forward)
        c->forward();
    else
        c->reverse();
}
} // namespace comment_cards_detail

void CommentCard::stowState()
{
    if (!memory_)
        return;
    // Parking comes first because it notes which form has the keyboard focus, and that is lost
    // once the form is hidden or moved.
    parkForms();
    CommentsListMemory::CardState state;
    state.replies = motionOf(expansion_);
    state.threadLine = motionOf(threadLine_);
    state.threadLineSet = threadLineSet_;
    state.dropRepliesAfterReverse = dropRepliesAfterReverse_;
    for (const KeptForm& k : std::as_const(forms_))
        if (k.form && !isRetired(k.form)) {
            // Moving the form under the memory's own widget keeps it alive if this card is
            // deleted. Retired forms are left behind, as their deletion is already on the way.
            k.form->setParent(memory_->parking());
            state.forms.append({k.form, k.edit, k.itemId, k.hadFocus});
        }
    forms_.clear();
    // The state is filed under the present comment, so this has to run before rebind() changes
    // commentId_.
    memory_->stow(commentId_, std::move(state));
}

void CommentCard::takeStowedState()
{
    std::optional<CommentsListMemory::CardState> state = memory_ ? memory_->takeStowed(commentId_) : std::nullopt;
    if (!state)
        return;
    // The card takes over where the comment's last card left off: nothing opens or fades anew.
    resume(expansion_, state->replies);
    resume(threadLine_, state->threadLine);
    threadLineSet_ = state->threadLineSet;
    dropRepliesAfterReverse_ = state->dropRepliesAfterReverse;
    for (const CommentsListMemory::StowedForm& f : std::as_const(state->forms))
        if (f.form) {
            // The form returns as parked: hidden and directly under the card. If the next rebuild
            // does not place it, dropParkedForms() removes it.
            f.form->setParent(this);
            f.form->hide();
            forms_.append({f.form, f.edit, f.itemId, f.hadFocus});
        }
}

void CommentCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The crown layer is in no layout, so its size is set by hand, and it is raised to stay above
    // the content.
    crownLayer_->setGeometry(rect());
    crownLayer_->raise();
}

QList<CommentCard::CrownMark> CommentCard::crowns() const
{
    QList<CrownMark> out;
    const Comment* c = provider_ ? provider_->commentById(commentId_) : nullptr;
    if (!c || !content_ || content_->isHidden())
        return out;
    if (avatar_ && CrownPainter::isDrawable(c->crown)) {
        // Where the avatar keeps its crown: a third of its size, over its upper-left rim.
        const qreal size = avatar_->width();
        // For an avatar of 80 the box is about 26.7 wide and starts 8 to the right of the avatar's
        // left edge and about 28.7 above its top.
        const qreal box = size / 3;
        const QPointF at = QPointF(avatar_->mapTo(this, QPoint(0, 0))) + QPointF(size / 8 - 2, -box - 2);
        out.append({QRectF(at, QSizeF(box, box)), c->crown});
    }
    if (replies_ && replies_->isVisible()) {
        // The section's visible part in the card's coordinates. The crown layer is not clipped by
        // the section, so replies outside this area have to be left out by hand.
        const QRect shown(replies_->mapTo(this, QPoint(0, 0)), replies_->size());
        for (ReplyCard* r : replyCards()) {
            const QPoint corner = r->mapTo(this, QPoint(0, 0));
            // A reply still folded away keeps its crown hidden with it.
            if (!CrownPainter::isDrawable(r->crown()) || !shown.contains(corner))
                continue;
            // The offset is taken from the reply card's corner, not from its avatar: an avatar of
            // 64 gives a box of about 21.3, set about 5.3 to the right and 15.3 up.
            const qreal box = (r->avatar() ? r->avatar()->width() : avatarSize(this)) / 3.0;
            out.append({QRectF(QPointF(corner) + QPointF(box / 4, -box + 6), QSizeF(box, box)), r->crown()});
        }
    }
    return out;
}

double CommentCard::repliesValue() const
{
    return expansion_->value();
}

// Lists the cards now in use. After syncReplies() the retired ones are still children until the
// event loop deletes them, and without the check they would be counted and given crowns as well.
QList<ReplyCard*> CommentCard::replyCards() const
{
    QList<ReplyCard*> out;
    if (replies_)
        for (ReplyCard* r : replies_->findChildren<ReplyCard*>(QString(), Qt::FindDirectChildrenOnly))
            if (!isRetired(r))
                out.append(r);
    return out;
}

void CommentCard::rebuild()
{
    const Comment* c = provider_ ? provider_->commentById(commentId_) : nullptr;
    if (!c) {
        // The comment is no longer in the provider: the card stays but shows nothing.
        if (content_)
            content_->hide();
        return;
    }
    // The card's signature adds what is shown beyond the comment itself: a pending answer, the
    // open replies, every reply, and the highlighted reply, or 0 if there is none. The last makes
    // the cards rebuild when the highlight moves, so that the right reply card can become the
    // anchor.
    QString sig = signature(*c) + QStringLiteral("|%1|%2|").arg(c->answerPending).arg(c->repliesExpanded);
    for (const Reply& r : c->replies)
        sig += signature(r) + QLatin1Char(';');
    sig += QString::number(provider_->highlightedReplyId().value_or(0));
    // The provider reports changes that may concern other comments. With an equal signature the
    // widgets stay, and only the opening of the replies is brought in line.
    if (sig == shown_) {
        syncExpansion();
        return;
    }
    shown_ = sig;
    if (memory_)
        forgetClosedDrafts(*c);
    // The forms are children of the old content or of its reply cards. They have to be moved out
    // before it is retired, or they would be deleted with it.
    parkForms();
    // The old content may hold the widget whose event or signal brought this rebuild about.
    retireCommentWidget(content_);
    // These point into the content just retired. Setting them to null keeps the other methods away
    // from it, and those that are not made again below stay null.
    avatar_ = nullptr;
    replies_ = nullptr;
    toggle_ = nullptr;
    body_ = nullptr;
    menuButton_ = nullptr;
    content_ = new QWidget(this);
    column_->addWidget(content_);
    // A copy, so that building the widgets does not depend on the provider's own object staying
    // where it is.
    const Comment comment = *c;
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    // The crown is drawn by the card's crown layer (a crown beside the avatar would be cut off
    // by the avatar's row); a crowned author gets room for it above the card's content.
    const int size = avatarSize(this);
    // The usual top margin is 10; a crown raises it to 30 above an avatar of 80 and to 20 above
    // one of 50.
    column_->setContentsMargins(12, CrownPainter::isDrawable(comment.crown) ? std::max(10, crownRoom(size)) : 10, 12, 10);
    auto* avatar = new ProfileImage(comment.imageUrl.isEmpty() ? std::nullopt : std::optional<QString>(comment.imageUrl),
                                    size, std::nullopt, comment.userRank, {}, content_);
    avatar_ = avatar;
    avatar->setObjectName(QStringLiteral("commentAvatar"));
    avatar->setCursor(Qt::PointingHandCursor);
    avatar->installEventFilter(this);
    left->addWidget(avatar, 0, Qt::AlignHCenter);
    const auto mode = comment.isBusy ? ThreadStrip::Mode::busy
                      : (comment.repliesExpanded || comment.answerPending) ? ThreadStrip::Mode::line
                                                                           : ThreadStrip::Mode::none;
    strip_ = new ThreadStrip(mode, content_);
    // The thread line fades in and out over kThreadLineMs; a card shown for an item takes it at once.
    const bool line = comment.repliesExpanded || comment.answerPending;
    // The first build for a comment sets the line without a fade. Later ones start an animation
    // only if the line is not yet at its goal and not already moving there, so several rebuilds in
    // a row do not restart it.
    if (!threadLineSet_) {
        threadLineSet_ = true;
        threadLine_->setValue(line ? 1.0 : 0.0);
    } else if (line) {
        if (threadLine_->value() < 1.0 && !(threadLine_->isAnimating() && threadLine_->isForward()))
            threadLine_->forward();
    } else if (threadLine_->value() > 0.0 && !(threadLine_->isAnimating() && !threadLine_->isForward())) {
        threadLine_->reverse();
    }
    // The new strip starts at opacity 0 and hears from the animation only on the next step. At
    // rest there is none, so it is given the present value here.
    static_cast<ThreadStrip*>(strip_)->setLineOpacity(threadLine_->value());
    left->addWidget(strip_, 1, Qt::AlignHCenter);
    row->addLayout(left);

    auto* col = new QVBoxLayout;
    col->setSpacing(4);
    auto* top = new QHBoxLayout;
    QWidget* header = headerFor(comment, content_);
    header->installEventFilter(this);
    top->addWidget(header, 1);
    if (SharedPrefs::instance().user()) {
        menuButton_ = menuButtonFor(content_);
        QPointer<QWidget> button = menuButton_;
        static_cast<KitIconButton*>(menuButton_)->setOnPressed([this, button] {
            if (provider_)
                provider_->newCommentFocus()->unfocus();
            // Taking the focus may have closed a form and so rebuilt the card: the menu opens
            // under the button that was pressed.
            if (button)
                openMenu(button, buildMenuItems());
        });
        top->addWidget(menuButton_, 0, Qt::AlignTop);
    }
    col->addLayout(top);
    QPointer<CommentsProvider> p = provider_;
    auto close = [p] {
        if (p)
            p->closeAnswerAndEdit();
    };
    if (comment.editOpen) {
        CommentsProvider* holder = provider_;
        // The maker runs inside formFor() or not at all, which is why it can use the plain
        // provider pointer; the close action may run much later and uses the guarded one.
        col->addWidget(formFor(true, comment.id, [=] {
            return new EditCommentForm(holder, close, comment.id, comment.containsSpoilers, comment.text, std::nullopt);
        }));
    } else {
        body_ = new CommentBody(provider_, memory_, comment, content_);
        col->addWidget(body_);
        if (!comment.replies.isEmpty()) {
            auto* toggle = new QWidget(content_);
            toggle->setObjectName(QStringLiteral("repliesToggle"));
            toggle->setCursor(Qt::PointingHandCursor);
            auto* t = new QHBoxLayout(toggle);
            t->setContentsMargins(0, 0, 0, 0);
            t->addWidget(new TurnArrow(expansion_, toggle));
            auto* forum = new AppIcon(AppIcons::material(QStringLiteral("forum")), 18, std::nullopt, {}, toggle);
            t->addWidget(forum);
            QPointer<KitAnimationController> opening = expansion_;
            // The label's own colour role mixes the same two colours by the same value as
            // `recolour`, so a colour taken from the role fits the state of the opening.
            auto* count = cardLabel(QStringLiteral("( ") + QString::number(comment.replies.size()) + QStringLiteral(" )"),
                                    toggle, [opening](const MyTheme& theme) {
                                        return KitColors::lerp(theme.secondaryTextStyle.color, theme.accentColor,
                                                               opening ? opening->value() : 0.0);
                                    });
            count->setObjectName(QStringLiteral("repliesCount"));
            t->addWidget(count);
            // The icon and count shift from the secondary text colour to the accent with the opening.
            auto recolour = [forum, count](double v) {
                const MyTheme& theme = MyTheme::current();
                const QColor color = KitColors::lerp(theme.secondaryTextStyle.color, theme.accentColor, v);
                forum->setColor(color);
                QPalette pal = count->palette();
                pal.setColor(QPalette::WindowText, color);
                count->setPalette(pal);
            };
            // Called once by hand, because the signal comes only with the next step and a rebuild
            // may happen while the replies are already open.
            recolour(expansion_->value());
            // The toggle is the receiver, so the connection ends when a retired toggle is deleted
            // and the pointers to its icon and count are not used after that.
            connect(expansion_, &KitAnimationController::valueChanged, toggle, recolour);
            toggle->installEventFilter(this);
            toggle_ = toggle;
        }
        // The toggle is not put into a layout here but handed to the like buttons; it is null when
        // there are no replies.
        col->addWidget(new LikeDislikeButtons(provider_, comment.id, comment.disLikes, comment.likes, comment.userLike,
                                              toggle_, std::nullopt, content_));
    }
    if (comment.answerOpen) {
        CommentsProvider* holder = provider_;
        col->addWidget(formFor(false, comment.id, [=] { return new AnswerForm(holder, close, comment.id); }));
    }
    if (!comment.replies.isEmpty()) {
        replies_ = new QWidget(content_);
        replies_->setObjectName(QStringLiteral("repliesSection"));
        new QVBoxLayout(replies_);
        replies_->layout()->setContentsMargins(0, 0, 0, 0);
        // The section starts closed. syncReplies() and syncExpansion() below open it again as far
        // as the animation's value asks for.
        replies_->setMaximumHeight(0);
        replies_->hide();
        col->addWidget(replies_);
    }
    if (comment.answerPending)
        col->addWidget(new ReplyCardPlaceholder(provider_ ? provider_->getUserName() : std::nullopt, content_));
    // Adding the column to the row gives the widgets placed in it content_ as parent. This has to
    // come before syncReplies(), because a form that is still directly under the card would be
    // taken for unplaced and removed.
    row->addLayout(col, 1);
    content_->show();
    // The order matters: the replies are filled first, then the opening is started on a section of
    // known height, and the focus comes last because it needs the forms in place and visible.
    syncReplies();
    syncExpansion();
    restoreFormFocus();
    crownLayer_->raise();
    crownLayer_->update();
}

void CommentCard::restoreFormFocus()
{
    for (KeptForm& k : forms_) {
        // A form that is not visible yet, for example in a folded section, keeps its mark and gets
        // the focus back on a later rebuild.
        if (!k.hadFocus || !k.form || !k.form->isVisible())
            continue;
        k.hadFocus = false;
        if (auto* field = k.form->findChild<CommentTextField*>())
            field->setFocus(Qt::OtherFocusReason);
    }
}

void CommentCard::forgetClosedDrafts(const Comment& comment)
{
    // A draft lives only as long as its form is open. Once the provider says the form is closed
    // the text is dropped, so the next form for that item starts empty. Items the memory does not
    // know are passed over.
    const auto forget = [this](const CommentBase& item) {
        if (CommentsListMemory::Item* kept = memory_->find(item.id)) {
            if (!item.answerOpen)
                kept->answerDraft.reset();
            if (!item.editOpen)
                kept->editDraft.reset();
        }
    };
    forget(comment);
    for (const Reply& r : comment.replies)
        forget(r);
}

// Links a new form to the memory: it fills in an earlier draft and then stores the text and the
// spoiler mark at each change.
void CommentCard::keepDraft(CommentForm* form, bool edit, qint64 itemId)
{
    if (!memory_)
        return;
    CommentTextField* field = form->field();
    QCheckBox* spoiler = form->sendRow()->spoiler();
    CommentsListMemory::Item& item = memory_->item(itemId);
    // The draft is put in before the signals are connected. Otherwise setting the spoiler mark
    // would at once save the still empty text, and that would overwrite the draft being read.
    if (const std::optional<CommentsListMemory::Draft>& draft = edit ? item.editDraft : item.answerDraft) {
        spoiler->setChecked(draft->spoiler);
        field->setPlainText(draft->text);
        field->moveCursor(QTextCursor::End);
    }
    QPointer<CommentsListMemory> memory = memory_;
    // The field and the check box belong to the form, and the form is the receiver of both
    // connections, so the plain pointers end together with it. The memory may go earlier and is
    // guarded.
    auto save = [memory, field, spoiler, edit, itemId] {
        if (!memory)
            return;
        CommentsListMemory::Item& kept = memory->item(itemId);
        (edit ? kept.editDraft : kept.answerDraft) = CommentsListMemory::Draft{field->text(), spoiler->isChecked()};
    };
    connect(field, &QPlainTextEdit::textChanged, form, save);
    connect(spoiler, &QCheckBox::toggled, form, save);
}

void CommentCard::parkForms(bool repliesOnly)
{
    // With repliesOnly the forms of the comment itself stay where they are, since syncReplies()
    // replaces only the reply cards.
    for (KeptForm& k : forms_)
        if (k.form && !isRetired(k.form) && !(repliesOnly && k.itemId == commentId_)) {
            // Hiding the form drops the focus of its field: it comes back once the form is placed again.
            k.hadFocus = k.hadFocus || k.form->isAncestorOf(QApplication::focusWidget());
            k.form->hide();
            k.form->setParent(this);
        }
}

void CommentCard::dropParkedForms()
{
    // Goes backwards, so removing an entry does not shift those still to be visited. A form counts
    // as unplaced when its parent is the card itself, because placed ones lie under content_ or
    // under a reply card.
    for (qsizetype i = forms_.size() - 1; i >= 0; --i) {
        QWidget* w = forms_[i].form;
        if (!w || w->parentWidget() == this) {
            // A form that closed itself is still running its close action here.
            retireCommentWidget(w);
            forms_.removeAt(i);
        }
    }
}

// Gives the form for an item, kept or new, and leaves placing it to the caller. Both the kind and
// the id have to match, as one comment may have its edit form and its answer form open together.
QWidget* CommentCard::formFor(bool edit, qint64 itemId, const std::function<CommentForm*()>& make)
{
    for (KeptForm& k : forms_)
        if (k.form && !isRetired(k.form) && k.edit == edit && k.itemId == itemId) {
            // Parking hid the form explicitly, and a widget hidden that way does not come back
            // with its parent.
            k.form->show();
            return k.form;
        }
    CommentForm* w = make();
    forms_.append({w, edit, itemId, false});
    // A card that was recycled makes the form again: it starts from what was typed before.
    keepDraft(w, edit, itemId);
    return w;
}

void CommentCard::syncReplies()
{
    // Without replies there is no section to fill, but forms left over from replies that are gone
    // still have to be removed.
    if (!replies_) {
        dropParkedForms();
        return;
    }
    const Comment* c = provider_ ? provider_->commentById(commentId_) : nullptr;
    // While the section folds, the provider already says closed but the value is above 0. The
    // cards are kept until it reaches 0, or the fold would show an empty section.
    const bool wanted = c && (c->repliesExpanded || expansion_->value() > 0);
    // Reply forms are taken out before their cards are retired and are placed again by the new
    // cards through formFor().
    parkForms(true);
    for (ReplyCard* r : replyCards())
        retireCommentWidget(r);
    if (wanted)
        for (int i = 0; i < c->replies.size(); ++i) {
            // A pending answer is shown below the replies, so the last reply does not end the
            // thread while one is waited for.
            const bool last = i == c->replies.size() - 1 && !c->answerPending;
            replies_->layout()->addWidget(new ReplyCard(c->replies[i], last, provider_, memory_, this, replies_));
        }
    // Forms of this card itself are placed again by rebuild before this runs.
    dropParkedForms();
    if (!wanted)
        return;
    replies_->setVisible(expansion_->value() > 0 || c->repliesExpanded);
    // rebuild() set the limit to 0, and a fully open animation sends no further step that would
    // raise it.
    if (expansion_->value() >= 1.0)
        replies_->setMaximumHeight(QWIDGETSIZE_MAX);
}

void CommentCard::syncExpansion()
{
    const Comment* c = provider_ ? provider_->commentById(commentId_) : nullptr;
    if (!c || !replies_)
        return;
    // For the comment the provider names here the replies open without an animation.
    const bool instant = provider_->instantExpandCommentId() == c->id;
    // The replies should be open, but the last movement was a fold, finished or not: it is turned
    // round. The cards are made first, so that the section's height is known when the animation
    // begins.
    if (c->repliesExpanded && expansion_->value() < 1.0 && expansion_->isForward() == false) {
        syncReplies();
        if (instant)
            expansion_->setValue(1.0);
        else
            expansion_->forward();
    } else if (c->repliesExpanded && expansion_->value() <= 0) {
        // The same for a section that was never folded, so its direction still reads as forward.
        // An opening that is already between 0 and 1 matches neither case and runs on.
        syncReplies();
        if (instant)
            expansion_->setValue(1.0);
        else
            expansion_->forward();
    } else if (!c->repliesExpanded && expansion_->value() >= 1.0 && expansion_->isForward()) {
        expansion_->setValue(0);
        syncReplies();
    }
}

void CommentCard::toggleReplies()
{
    const Comment* c = provider_ ? provider_->commentById(commentId_) : nullptr;
    if (!c)
        return;
    const bool expand = !c->repliesExpanded;
    if (expand) {
        // Opening only changes the provider's data; the animation follows from the change it
        // reports, through rebuild() and syncExpansion().
        provider_->setRepliesExpanded(commentId_, true);
    } else {
        // The reply cards stay for the 300 ms of the reverse, then go.
        dropRepliesAfterReverse_ = true;
        // The fold has to start before the provider is told. Its report leads to syncExpansion(),
        // which takes a section still open and pointing forward for a change from elsewhere and
        // would close it without an animation.
        expansion_->reverse();
        provider_->setRepliesExpanded(commentId_, false);
    }
}

QList<CommentMenuEntry> CommentCard::buildMenuItems() const
{
    QList<CommentMenuEntry> out;
    const Comment* c = provider_ ? provider_->commentById(commentId_) : nullptr;
    if (!c)
        return out;
    const auto user = SharedPrefs::instance().user();
    const bool author = user && user->userId == c->userId;
    const bool admin = user && user->isAdmin;
    const std::optional<QColor> accent = admin && !author ? std::optional<QColor>(kAdminColor) : std::nullopt;
    QPointer<CommentsProvider> p = provider_;
    QPointer<const CommentCard> self = this;
    const qint64 id = c->id;
    if (user && (author || admin)) {
        // The actions hold the id and not `c`, since the provider's object may have changed by the
        // time an entry is chosen.
        out.append({AppIcons::document(), QStringLiteral("Изменить"), accent, [p, id] {
                        if (p)
                            p->openEditComment(id);
                    }});
        out.append({AppIcons::close(), QStringLiteral("Удалить"), accent, [p, id] {
                        if (p)
                            spawn(p->deleteComment(id));
                    }});
    }
    out.append({AppIcons::material(QStringLiteral("comment")), QStringLiteral("Ответить"), std::nullopt, [p, id] {
                    if (p)
                        p->openAnswerComment(id);
                }});
    // Read when the menu is built, and the entry acts on that answer. An admin can switch in both
    // directions; others see an entry only while they are subscribed, and it only switches off.
    const bool subscribed = CommentsHooks::instance().isSubscribedToComment(id);
    if (admin) {
        out.append({AppIcons::material(QStringLiteral("bell-off")),
                    subscribed ? QStringLiteral("Unsubscribe") : QStringLiteral("Subscribe"), kAdminColor,
                    [subscribed, id] {
                        if (subscribed)
                            spawn(CommentsHooks::instance().unsubscribeFromComment(id));
                        else
                            spawn(CommentsHooks::instance().subscribeOnComment(id));
                    }});
    } else if (subscribed) {
        out.append({AppIcons::material(QStringLiteral("bell-off")), QStringLiteral("Выключить"), std::nullopt,
                    [id] { spawn(CommentsHooks::instance().unsubscribeFromComment(id)); }});
    }
    if (user && !author)
        out.append({AppIcons::danger(), QStringLiteral("Report"), std::nullopt, [p, id] {
                        if (p)
                            spawn(p->report(id));
                    }});
    return out;
}

QMenu* CommentCard::openMenu(QWidget* anchor, const QList<CommentMenuEntry>& entries)
{
    return showMenu(this, anchor, entries);
}

bool CommentCard::eventFilter(QObject* watched, QEvent* event)
{
    if (isLeftClick(watched, event)) {
        // toggle_ may be null, but `watched` is not at this point, so without a toggle nothing
        // matches.
        if (watched == toggle_) {
            toggleReplies();
            return true;
        }
        auto* w = qobject_cast<QWidget*>(watched);
        // Avatar and header are told by their object names, because the header is not kept in a
        // member; the names have to stay the same as where the widgets are made.
        if (w && (w->objectName() == QLatin1String("commentAvatar") || w->objectName() == QLatin1String("commentHeader"))) {
            const Comment* c = provider_ ? provider_->commentById(commentId_) : nullptr;
            if (!c)
                return true;
            // The id is taken out before the player is touched, since pausing or closing may lead
            // to changes in the provider's data, and `c` is not used after that.
            const qint64 author = c->userId;
            // A playing web player pauses (closing its picture-in-picture); the in-app
            // picture-in-picture closes whether it played or not.
            TitleVideoPlayer* player = provider_->player();
            if (player && player->isPlaying())
                player->pause(true, true);
            if (TitleDesktopHooks* desktop = TitlePageHosts::instance().desktop)
                desktop->closePip();
            openProfile(author);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- skeletons ----------------------------------------------------------------------------------

ReplyCardPlaceholder::ReplyCardPlaceholder(std::optional<QString> userName, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("replyCardPlaceholder"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 0);
    row->addWidget(new ProfileImage(std::nullopt, avatarSize(parent ? parent : this) * 4 / 5, std::nullopt,
                                    std::nullopt, {}, this),
                   0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    // With a name the card stands for the user's own answer on its way and shows real text;
    // without one both the name and the lines are blocks sized by sample words.
    if (userName)
        names->addWidget(cardLabel(*userName, this, bodyColour, true));
    else
        names->addWidget(new TextPlaceholder(QStringLiteral("Пользователь"), std::nullopt, std::nullopt, this));
    names->addWidget(cardLabel(userName ? QStringLiteral("сейчас") : QStringLiteral("сегодня"), this,
                               secondaryColour));
    top->addLayout(names, 1);
    // Where a reply card has its menu button: the icon alone, without a menu.
    auto* more = new AppIcon(AppIcons::material(QStringLiteral("more-vert")), kMenuIconSize, std::nullopt, {}, this);
    more->setObjectName(QStringLiteral("moreIcon"));
    more->setContentsMargins(0, 0, 0, 0);
    top->addWidget(more, 0, Qt::AlignTop);
    // The icon is 22 wide and the button it stands for is 36, so 7 are left free at the right to
    // put it where the button would show it.
    top->addSpacing((kMenuButtonSize - kMenuIconSize) / 2);
    col->addLayout(top);
    for (int i = 0; i < 5; ++i)
        col->addWidget(new TextPlaceholder(QStringLiteral("слово слово"), std::nullopt, std::nullopt, this));
    col->addWidget(new LikeDislikeButtonsPlaceholder(this));
    row->addLayout(col, 1);
}

CommentCardPlaceholder::CommentCardPlaceholder(std::optional<QString> userName, std::optional<QString> text,
                                               QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("commentCardPlaceholder"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(new ProfileImage(std::nullopt, avatarSize(parent ? parent : this), std::nullopt, std::nullopt, {}, this),
                   0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    if (userName)
        names->addWidget(cardLabel(*userName, this, bodyColour, true));
    else
        names->addWidget(new TextPlaceholder(QStringLiteral("Пользователь"), std::nullopt, std::nullopt, this));
    names->addWidget(cardLabel(userName ? QStringLiteral("сейчас") : QStringLiteral("сегодня"), this,
                             secondaryColour));
    top->addLayout(names, 1);
    // A signed-in user's card gets a real menu button without an action, so the header keeps its
    // layout when the comment arrives.
    if (SharedPrefs::instance().user())
        top->addWidget(menuButtonFor(this), 0, Qt::AlignTop);
    col->addLayout(top);
    auto* words = new QWidget(this);
    auto* flow = new QHBoxLayout(words);
    flow->setContentsMargins(0, 0, 0, 0);
    // A given text is cut at its spaces, so each block is as wide as a word of the comment being
    // sent.
    const QStringList sample = text ? text->split(QLatin1Char(' '))
                                    : QStringList{"Lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing",
                                                  "elit,", "sed", "do"};
    // At most a line's worth side by side; the rest stand for the following lines.
    int inRow = 0;
    QVBoxLayout* lines = new QVBoxLayout;
    QHBoxLayout* line = new QHBoxLayout;
    for (const QString& w : sample) {
        // Two spaces in a row give an empty part, which gets no block and does not count towards
        // the five of a line.
        if (w.isEmpty())
            continue;
        line->addWidget(new TextPlaceholder(w, std::nullopt, std::nullopt, this));
        // Twelve words give lines of 5, 5 and 2. The stretch keeps the blocks at the left with
        // their own widths.
        if (++inRow == 5) {
            line->addStretch(1);
            lines->addLayout(line);
            line = new QHBoxLayout;
            inRow = 0;
        }
    }
    // The last line is added even when it is empty, as with the ten sample words, because only
    // then does the layout have an owner that deletes it.
    line->addStretch(1);
    lines->addLayout(line);
    flow->addLayout(lines);
    col->addWidget(words);
    col->addWidget(new LikeDislikeButtonsPlaceholder(this));
    row->addLayout(col, 1);
}

CommentsListPlaceholder::CommentsListPlaceholder(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("commentsListPlaceholder"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    // No name and no text are passed, so these cards show sample blocks only.
    for (int i = 0; i < kCards; ++i)
        col->addWidget(new CommentCardPlaceholder(std::nullopt, std::nullopt, this));
}
