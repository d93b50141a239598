#include "anime_description_page/widgets/comments/comments_list.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "anime_description_page/providers/comments_provider.h"
#include "anime_description_page/widgets/comments/comment_alerts.h"
#include "anime_description_page/widgets/comments/comment_cards.h"
#include "anime_description_page/widgets/comments/comment_forms.h"
#include "anime_description_page/widgets/description_layout.h"
#include "components/animation/grow_in_switcher.h"
#include "components/app_back_button.h"
#include "components/kit_linear_progress.h"
#include "components/pager/tab_controller.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/scroll_position.h"
#include "components/smooth_scroll/smooth_scroll.h"
#include "utils/size_extensions.h"

namespace comments_list_detail {
bool smallWindow(const QWidget* w)
{
    const QWidget* top = w->window();
    return SizeExtensions::isSm(top && top->width() > 0 ? top->width() : 1280);
}

// The pending card while a new comment is being sent: it grows in when the post starts and stays
// for the switch's time after it ends.
void showPendingCard(GrowInSwitcher* pending, CommentsProvider* provider)
{
    const bool posting = provider->isPosting();
    if (posting && !pending->child()) {
        auto* card = new CommentCardPlaceholder(provider->getUserName(), provider->pendingText());
        card->setObjectName(QStringLiteral("pendingCard"));
        pending->setChild(card);
    } else if (!posting && pending->child()) {
        pending->setChild(nullptr);
    }
}
} // namespace comments_list_detail

using namespace comments_list_detail;

// ---- CommentsList -------------------------------------------------------------------------------

CommentsList::CommentsList(CommentsProvider* provider, SmoothAutoScrollController* scrollController, bool showOnSmall,
                           QWidget* parent)
    : QWidget(parent), provider_(provider), scroll_(scrollController), showOnSmall_(showOnSmall),
      memory_(new CommentsListMemory(this))
{
    setObjectName(QStringLiteral("commentsList"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    pendingSwitch_ = new GrowInSwitcher(kPendingSwitchMs, this);
    pendingSwitch_->setObjectName(QStringLiteral("pendingSwitch"));
    pendingSwitch_->hide();
    column_->addWidget(pendingSwitch_);
    progress_ = new KitLinearProgress(this);
    progress_->hide();
    column_->addWidget(progress_);
    cardsBox_ = new QWidget(this);
    auto* cards = new QVBoxLayout(cardsBox_);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(0);
    column_->addWidget(cardsBox_);
    if (provider_)
        connect(provider_, &ChangeNotifier::changed, this, &CommentsList::sync);
    if (scroll_) {
        connect(scroll_, &ScrollController::changed, this, &CommentsList::buildMore);
        connect(scroll_, &ScrollController::positionsChanged, this, &CommentsList::watchMetrics);
        watchMetrics();
    }
    sync();
}

QWidget* CommentsList::pendingCard() const
{
    return pendingSwitch_->child();
}

void CommentsList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The window's width picks the state, and a new state deletes, adds and shows widgets of this
    // list's layout. A resize arrives inside a layout pass (ours or an enclosing one may be walking
    // those very widgets), so the state follows once the pass is over.
    deferredSync_.request();
}

void CommentsList::sync()
{
    if (!provider_)
        return;
    State next = State::list;
    if ((smallWindow(this) && !showOnSmall_) || provider_->isAndroidTv())
        next = State::hidden;
    else if (provider_->isFirstLoading())
        next = State::skeleton;
    else if (provider_->comments().isEmpty())
        next = State::empty;
    if (next != state_) {
        delete stateWidget_;
        stateWidget_ = nullptr;
        if (next == State::skeleton)
            stateWidget_ = new CommentsListPlaceholder(this);
        else if (next == State::empty)
            stateWidget_ = new NoCommentsBanner(this);
        if (stateWidget_)
            column_->insertWidget(0, stateWidget_);
        state_ = next;
    }
    setVisible(next != State::hidden);
    const bool listShown = next == State::list;
    pendingSwitch_->setVisible(listShown);
    if (listShown)
        showPendingCard(pendingSwitch_, provider_);
    else
        pendingSwitch_->clear();
    progress_->setVisible(listShown && provider_->isReloading() && !smallWindow(this));
    cardsBox_->setVisible(listShown);
    if (!listShown)
        return;
    if (builtKey_ != provider_->listKey()) {
        builtKey_ = provider_->listKey();
        memory_->clear();
        for (CommentCard* card : std::as_const(cards_))
            retireCommentWidget(card);
        cards_.clear();
    }
    followComments();
    // A page appended (or the first cards) may lie within reach of the viewport, and at the very
    // end of the page no scroll would come to build them.
    buildMore();
}

void CommentsList::followComments()
{
    const QList<Comment>& comments = provider_->comments();
    // Cards belong to their comment: comments put above them (a post, a reload) move them down
    // with their state (open replies, open forms); a comment gone takes its card along.
    QHash<qint64, CommentCard*> byId;
    for (CommentCard* card : std::as_const(cards_))
        byId.insert(card->commentId(), card);
    int built = int(std::min(cards_.size(), comments.size()));
    for (int i = 0; i < comments.size(); ++i)
        if (byId.contains(comments[i].id))
            built = std::max(built, i + 1);
    QList<CommentCard*> next;
    next.reserve(built);
    for (int i = 0; i < built; ++i) {
        CommentCard* card = byId.take(comments[i].id);
        if (!card)
            card = new CommentCard(provider_, memory_, i, comments[i].id, scroll_, cardsBox_);
        else if (card->position() != i)
            card->rebind(i, comments[i].id);
        next.append(card);
    }
    for (CommentCard* gone : std::as_const(byId))
        retireCommentWidget(gone);
    // Compared element by element: QList's == hands memcmp a null pointer when both lists are empty.
    if (next.size() == cards_.size() && std::equal(next.cbegin(), next.cend(), cards_.cbegin()))
        return;
    auto* layout = static_cast<QVBoxLayout*>(cardsBox_->layout());
    for (CommentCard* card : std::as_const(next))
        layout->removeWidget(card);
    for (CommentCard* card : std::as_const(next))
        layout->addWidget(card);
    cards_ = std::move(next);
}

void CommentsList::buildMore()
{
    if (!provider_ || state_ != State::list)
        return;
    const QList<Comment>& comments = provider_->comments();
    if (cards_.size() >= comments.size())
        return;
    // Build while the end of the built cards is within reach of the viewport (or none is built).
    auto needMore = [this] {
        if (cards_.isEmpty())
            return true;
        ScrollPosition* p = scroll_ ? scroll_->position() : nullptr;
        if (!p)
            return false;
        const auto bottom = scroll_->trailingOffsetOf(cards_.last());
        return !bottom || *bottom < p->pixels() + p->viewportDimension() + kBuildAhead;
    };
    if (!needMore())
        return;
    const int end = std::min<int>(int(comments.size()), int(cards_.size()) + kBatch);
    for (int i = int(cards_.size()); i < end; ++i) {
        auto* card = new CommentCard(provider_, memory_, i, comments[i].id, scroll_, cardsBox_);
        cardsBox_->layout()->addWidget(card);
        cards_.append(card);
    }
}

void CommentsList::watchMetrics()
{
    disconnect(metricsWatch_);
    ScrollPosition* position = scroll_ ? scroll_->position() : nullptr;
    if (!position)
        return;
    // The new cards grow the page without moving it: the list looks again once the page has its
    // new size (or the viewport another), in the turn after the layout pass that reported it.
    metricsWatch_ = connect(position, &ScrollPosition::metricsChanged, this, [this] { deferredBuild_.request(); });
}

// ---- CommentsTab --------------------------------------------------------------------------------

CommentsTab::CommentsTab(CommentsProvider* provider, TabController* tabs, qint64 commentsCount, QWidget* parent)
    : QWidget(parent), provider_(provider), tabs_(tabs), controller_(new SmoothAutoScrollController({}, this)),
      memory_(new CommentsListMemory(this))
{
    setObjectName(QStringLiteral("commentsTab"));
    // The page's sliding title background behind the list, moved by the tab's own scrolling.
    auto* stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    background_ = new SlidingBackground(controller_, this);
    stack->addWidget(background_, 0, 0);
    list_ = new LazyListView(controller_, Qt::Vertical, this);
    list_->setPhysics(ScrollPhysics::bouncing());
    list_->setEstimatedItemExtent(220);
    stack->addWidget(list_, 0, 0);
    background_->lower();

    auto* header = new QWidget;
    auto* h = new QVBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    QPointer<TabController> t = tabs_;
    back_ = new AppBackButton(header, [t] {
        if (t)
            t->animateTo(1);
    });
    back_->setObjectName(QStringLiteral("commentsTabBack"));
    bar->addWidget(back_);
    bar->addStretch(1);
    h->addLayout(bar);
    add_ = new AddCommentCard(provider, true, commentsCount, header);
    h->addWidget(add_);
    pendingSwitch_ = new GrowInSwitcher(CommentsList::kPendingSwitchMs, header);
    pendingSwitch_->setObjectName(QStringLiteral("pendingSwitch"));
    h->addWidget(pendingSwitch_);
    list_->setHeader(header);

    list_->setItemBuilder(
        [this](int index) -> QWidget* {
            if (!provider_ || index >= provider_->comments().size())
                return new QWidget;
            return new CommentCard(provider_, memory_, index, provider_->comments()[index].id, nullptr);
        },
        [this](QWidget* item, int index) {
            auto* card = qobject_cast<CommentCard*>(item);
            if (!card || !provider_ || index >= provider_->comments().size())
                return false;
            card->rebind(index, provider_->comments()[index].id);
            return true;
        });
    if (provider_)
        connect(provider_, &ChangeNotifier::changed, this, &CommentsTab::sync);
    sync();
    // Registers with the holder in the next turn, once attached.
    QPointer<CommentsTab> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self && self->provider_) {
            self->provider_->setCommentsTabController(self->controller_);
            self->registered_ = true;
        }
    });
}

CommentsTab::~CommentsTab()
{
    if (provider_ && registered_)
        provider_->clearCommentsTabController(controller_);
}

void CommentsTab::sync()
{
    if (!provider_)
        return;
    const int kind = provider_->isFirstLoading() ? 1 : provider_->comments().isEmpty() ? 2 : 0;
    if (kind != footerKind_) {
        footerKind_ = kind;
        list_->setFooter(kind == 1 ? static_cast<QWidget*>(new CommentsListPlaceholder)
                         : kind == 2 ? static_cast<QWidget*>(new NoCommentsBanner)
                                     : nullptr);
    }
    if (kind == 0)
        showPendingCard(pendingSwitch_, provider_);
    else
        pendingSwitch_->clear();
    const int count = kind == 0 ? int(provider_->comments().size()) : 0;
    if (builtKey_ != provider_->listKey()) {
        builtKey_ = provider_->listKey();
        memory_->clear();
        list_->resetItems();
    }
    if (list_->itemCount() != count)
        list_->setItemCount(count);
    // Built cards follow the comment now at their index (a reload may have shifted them). The
    // state stays with the comment: every shifted card stows its comment's state first, then
    // takes the state of the comment it shows now (its card of before stowed it).
    const QList<Comment>& comments = provider_->comments();
    QList<std::pair<CommentCard*, int>> shifted;
    for (int index : list_->builtIndexes())
        if (auto* card = qobject_cast<CommentCard*>(list_->builtItem(index)))
            if (index < comments.size() && card->commentId() != comments[index].id)
                shifted.append({card, index});
    for (const auto& [card, index] : std::as_const(shifted))
        card->stowState();
    for (const auto& [card, index] : std::as_const(shifted))
        card->rebind(index, comments[index].id);
}
