/*
 * Shows users in scrolling lists whose row widgets are built on demand by a LazyListView. Both
 * list widgets stack an empty label and the view, give the view one callback to build a row and
 * one to rebind an existing row, and then feed it through setFriends. The callbacks read stored
 * data by index, so that data is updated before the view is told of a new count. The pinned
 * variant first flattens its groups into lines, and its view indexes refer to these lines, not to
 * the friends.
 */
#include "friends/widgets/friend_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>

#include "components/icons/app_icons.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace friend_list_detail {

QLabel* emptyLabel(QWidget* parent)
{
    auto* l = new QLabel(QStringLiteral("Пусто"), parent);
    l->setObjectName(QStringLiteral("friendListEmpty"));
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    const ThemeTextStyle style = MyTheme::current().bodyTextStyle.withSize(18);
    l->setFont(style.font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, style.color);
    l->setPalette(pal);
    return l;
}

// Judges by the width of the whole window, not of the widget, so a list held narrower than its
// window still gets the large rows.
bool smallWindowOf(const QWidget* w)
{
    const QWidget* win = w->window();
    return SizeExtensions::isSm(win ? win->width() : w->width());
}

// The header of the pinned group: a pin icon and "Закреплённые".
class PinnedHeader : public QWidget {
public:
    PinnedHeader()
    {
        setObjectName(QStringLiteral("pinnedHeader"));
        setFixedHeight(PinnedFriendList::kHeaderHeight);
    }
    QSize sizeHint() const override { return {200, PinnedFriendList::kHeaderHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MyTheme& t = MyTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // With a height of 44 the 22 high icon spans y 11 to 33; it ends at x 38, which leaves 8
        // before the text at 46.
        AppIcons::paint(p, QRectF(16, (height() - 22) / 2.0, 22, 22), AppIcons::material(QStringLiteral("push-pin")),
                        t.foregroundColor);
        const ThemeTextStyle style = t.bodyTextStyle.withSize(18).withWeight(500);
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(QRectF(46, 0, std::max(0, width() - 46), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Закреплённые"));
    }
};

class GroupGap : public QWidget {
public:
    GroupGap() { setFixedHeight(PinnedFriendList::kGroupGap); }
    QSize sizeHint() const override { return {200, PinnedFriendList::kGroupGap}; }
};

} // namespace friend_list_detail

namespace fld = friend_list_detail;

// ---- FriendList ----------------------------------------------------------------------------------

FriendList::FriendList(QList<FriendPtr> friends, FriendMenuBuilder menuBuilder, ScrollController* controller, QWidget* parent)
    : QWidget(parent), menuBuilder_(std::move(menuBuilder))
{
    setObjectName(QStringLiteral("FriendList"));
    // A controller passed in stays with the caller and must outlive the view; only one made here
    // is owned.
    if (!controller) {
        ownController_ = std::make_unique<SmoothScrollController>();
        controller = ownController_.get();
    }
    stack_ = new QStackedLayout(this);
    empty_ = fld::emptyLabel(nullptr);
    view_ = new LazyListView(controller);
    stack_->addWidget(empty_);
    stack_->addWidget(view_);
    // The bounds checks matter because friends_ is replaced before the view learns the new count:
    // a stale index gets a tile without a user, or a refusal from the rebind callback.
    view_->setItemBuilder(
        [this](int i) -> QWidget* {
            return new FriendListTile(i < friends_.size() ? friends_[i] : nullptr, menuBuilder_);
        },
        [this](QWidget* w, int i) {
            auto* tile = qobject_cast<FriendListTile*>(w);
            if (!tile || i >= friends_.size())
                return false;
            tile->setFriend(friends_[i]);
            return true;
        });
    setFriends(std::move(friends));
}

// Members are destroyed before the QWidget base deletes its children, so a view left to the base
// would outlive ownController_.
FriendList::~FriendList()
{
    // The view goes before the controller it is attached to.
    delete view_;
    view_ = nullptr;
}

void FriendList::setFriends(QList<FriendPtr> friends)
{
    // Has to be worked out before friends_ is overwritten. An equal list leaves the view's item
    // count untouched.
    const bool replaced = friends_.size() != friends.size() || friends_ != friends;
    friends_ = std::move(friends);
    stack_->setCurrentWidget(friends_.isEmpty() ? static_cast<QWidget*>(empty_) : view_);
    updatePadding();
    if (replaced)
        view_->setItemCount(int(friends_.size()));
    // Runs for an equal list too, since the entries are pointers and the users behind them may
    // have changed in place.
    view_->refreshItems();
}

void FriendList::setTopInset(int inset)
{
    topInset_ = inset;
    updatePadding();
}

void FriendList::setBottomInset(int inset)
{
    bottomInset_ = inset;
    updatePadding();
}

void FriendList::updatePadding()
{
    const int row = FriendTiles::rowHeight(fld::smallWindowOf(this));
    // rowHeight_ starts at 0, so the first call sets the extent; later calls do so only when the
    // window crosses the small size limit.
    if (row != rowHeight_) {
        rowHeight_ = row;
        view_->setItemExtent(double(row));
    }
    view_->setPadding(QMarginsF(0, topInset_ + kTopGap, 0, kBottomGap + bottomInset_));
}

bool FriendList::showsEmpty() const
{
    return stack_->currentWidget() == empty_;
}

FriendListTile* FriendList::tileAt(int index) const
{
    return qobject_cast<FriendListTile*>(view_->builtItem(index));
}

void FriendList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int before = rowHeight_;
    updatePadding();
    if (before != rowHeight_)
        view_->refreshItems();
}

// ---- PinnedFriendList ----------------------------------------------------------------------------

PinnedFriendList::PinnedFriendList(QList<FriendPtr> friends, FriendMenuBuilder menuBuilder, bool isOther, QWidget* parent)
    : QWidget(parent), menuBuilder_(std::move(menuBuilder)), isOther_(isOther),
      controller_(std::make_unique<SmoothScrollController>())
{
    setObjectName(QStringLiteral("PinnedFriendList"));
    stack_ = new QStackedLayout(this);
    empty_ = fld::emptyLabel(nullptr);
    view_ = new LazyListView(controller_.get());
    // Header, rows and gap differ in height, so the view gets an estimate here and not the fixed
    // extent that FriendList sets.
    view_->setEstimatedItemExtent(FriendTiles::kRowHeight);
    stack_->addWidget(empty_);
    stack_->addWidget(view_);
    view_->setItemBuilder([this](int i) { return build(i); }, [this](QWidget* w, int i) { return rebind(w, i); });
    setFriends(std::move(friends));
}

PinnedFriendList::~PinnedFriendList()
{
    // Must happen before the members go: the view was given a pointer to controller_, and its
    // callbacks read lines_.
    delete view_;
    view_ = nullptr;
}

QList<FriendPtr> PinnedFriendList::pinned() const
{
    QList<FriendPtr> out;
    for (const FriendPtr& f : friends_)
        if (f->isBestFriend)
            out << f;
    return out;
}

QList<FriendPtr> PinnedFriendList::simpleFriends() const
{
    QList<FriendPtr> out;
    for (const FriendPtr& f : friends_)
        if (!f->isBestFriend)
            out << f;
    return out;
}

// Order A, B, C with only B pinned gives header, B, gap, A, C. If everyone is pinned the gap still
// ends the list; with nobody pinned there is neither header nor gap.
void PinnedFriendList::rebuildLines()
{
    lines_.clear();
    const QList<FriendPtr> top = pinned();
    if (!top.isEmpty()) {
        lines_.append(Line{Line::header, nullptr});
        for (const FriendPtr& f : top)
            lines_.append(Line{Line::row, f});
        lines_.append(Line{Line::gap, nullptr});
    }
    for (const FriendPtr& f : simpleFriends())
        lines_.append(Line{Line::row, f});
}

void PinnedFriendList::setFriends(QList<FriendPtr> friends)
{
    friends_ = std::move(friends);
    refresh();
}

void PinnedFriendList::refresh()
{
    // The old lines are copied first, as rebuildLines clears them. Pinning A in the unpinned list
    // A, B turns two lines into four: header, A, gap, B.
    const QList<Line> before = lines_;
    rebuildLines();
    stack_->setCurrentWidget(friends_.isEmpty() ? static_cast<QWidget*>(empty_) : view_);
    updatePadding();
    bool same = before.size() == lines_.size();
    for (int i = 0; same && i < lines_.size(); ++i)
        same = before[i].kind == lines_[i].kind && before[i].friend_ == lines_[i].friend_;
    if (!same) {
        // Kinds move between indexes (a header appears): measurements start over.
        view_->resetItems();
        view_->setItemCount(int(lines_.size()));
    }
    view_->refreshItems();
}

QWidget* PinnedFriendList::build(int index)
{
    if (index >= lines_.size())
        return new QWidget;
    const Line& line = lines_[index];
    switch (line.kind) {
    case Line::header: return new fld::PinnedHeader;
    case Line::gap: return new fld::GroupGap;
    case Line::row: break;
    }
    if (isOther_)
        return new OtherFriendTile(line.friend_);
    return new FriendListTile(line.friend_, menuBuilder_);
}

bool PinnedFriendList::rebind(QWidget* w, int index)
{
    // Header and gap lines accept no existing widget. The reverse case, a header or gap widget
    // offered for a user row, fails both casts below and is refused as well.
    if (index >= lines_.size() || lines_[index].kind != Line::row)
        return false;
    if (auto* tile = qobject_cast<FriendListTile*>(w)) {
        tile->setFriend(lines_[index].friend_);
        return true;
    }
    if (auto* other = qobject_cast<OtherFriendTile*>(w)) {
        other->setFriend(lines_[index].friend_);
        return true;
    }
    return false;
}

void PinnedFriendList::setTopInset(int inset)
{
    topInset_ = inset;
    updatePadding();
}

void PinnedFriendList::setBottomInset(int inset)
{
    bottomInset_ = inset;
    updatePadding();
}

void PinnedFriendList::updatePadding()
{
    view_->setPadding(QMarginsF(0, topInset_ + FriendList::kTopGap, 0, FriendList::kBottomGap + bottomInset_));
}

bool PinnedFriendList::showsEmpty() const
{
    return stack_->currentWidget() == empty_;
}

bool PinnedFriendList::hasPinnedHeader() const
{
    return !lines_.isEmpty() && lines_.first().kind == Line::header;
}

QWidget* PinnedFriendList::rowOf(qint64 userId) const
{
    for (int i : view_->builtIndexes()) {
        // The kind is tested before the id because header and gap lines carry a null friend_. Only
        // built rows are searched, so a user whose row is not built gives null.
        if (i >= lines_.size() || lines_[i].kind != Line::row || lines_[i].friend_->userId != userId)
            continue;
        return view_->builtItem(i);
    }
    return nullptr;
}

void PinnedFriendList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updatePadding();
}
