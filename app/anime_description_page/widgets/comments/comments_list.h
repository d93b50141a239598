#pragma once
// The scrolling surfaces of the comment thread.
//
//  - CommentsList: the thread inline below the description (medium and large windows; nothing on
//    small ones unless showOnSmall). While the first load runs it is the four-card skeleton; with
//    no comments the empty banner; otherwise the pending card while a post is sent, a progress bar
//    while a reload runs (not on small windows), and the comment cards. Inside the page's scroll
//    view the cards are made as the page scrolls towards them, a batch at a time, and register
//    under their index with the page's controller so a reveal can reach them; a page appended, or
//    a page that grew or a viewport that got taller, builds the cards that came within reach.
//    Cards stay with their comment when comments are put above them.
//  - CommentsTab: the third tab on small windows: over the page's sliding title background (moved
//    by the tab's scrolling), a back button to the description, the
//    add-comment card and the thread in its own lazily built list on its own controller, which it
//    registers with the holder (paging and reveals then use it) and unregisters when it goes.
// Both rebuild their cards from scratch when the holder's listKey changes, emptying the list's
// memory of expanded texts and dismissed covers.
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "components/deferred_sync.h"

class AddCommentCard;
class CommentCard;
class CommentsListMemory;
class GrowInSwitcher;
class CommentsProvider;
class KitLinearProgress;
class LazyListView;
class QVBoxLayout;
class SlidingBackground;
class SmoothAutoScrollController;
class TabController;

class CommentsList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBatch = 12;
    static constexpr double kBuildAhead = 1200;
    static constexpr int kPendingSwitchMs = 300;

    CommentsList(CommentsProvider* provider, SmoothAutoScrollController* scrollController, bool showOnSmall,
                 QWidget* parent = nullptr);

    enum class State { hidden, skeleton, empty, list };
    State state() const { return state_; }
    QList<CommentCard*> cards() const { return cards_; }
    // The pending card while a post runs (it stays for the switch's time after the post).
    QWidget* pendingCard() const;
    GrowInSwitcher* pendingSwitch() const { return pendingSwitch_; }
    KitLinearProgress* progress() const { return progress_; }
    CommentsListMemory* memory() const { return memory_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    // Puts the built cards in the order of the holder's comments, each card staying with its comment.
    void followComments();
    void buildMore();
    // Follows the size of the page's scroll content and viewport (cards may come within reach).
    void watchMetrics();

    QPointer<CommentsProvider> provider_;
    QPointer<SmoothAutoScrollController> scroll_;
    bool showOnSmall_;
    CommentsListMemory* memory_;
    QVBoxLayout* column_;
    GrowInSwitcher* pendingSwitch_ = nullptr;
    KitLinearProgress* progress_ = nullptr;
    QWidget* stateWidget_ = nullptr;
    QWidget* cardsBox_ = nullptr;
    QList<CommentCard*> cards_;
    State state_ = State::hidden;
    quint64 builtKey_ = 0;
    QMetaObject::Connection metricsWatch_;
    DeferredSync deferredSync_{this, [this] { sync(); }};
    DeferredSync deferredBuild_{this, [this] { buildMore(); }};
};

class CommentsTab : public QWidget {
    Q_OBJECT
public:
    CommentsTab(CommentsProvider* provider, TabController* tabs, qint64 commentsCount, QWidget* parent = nullptr);
    ~CommentsTab() override;
    SmoothAutoScrollController* controller() const { return controller_; }
    LazyListView* list() const { return list_; }
    CommentsListMemory* memory() const { return memory_; }
    AddCommentCard* addCommentCard() const { return add_; }
    QWidget* backButton() const { return back_; }
    SlidingBackground* background() const { return background_; }

private:
    void sync();

    QPointer<CommentsProvider> provider_;
    QPointer<TabController> tabs_;
    SmoothAutoScrollController* controller_;
    CommentsListMemory* memory_;
    SlidingBackground* background_;
    LazyListView* list_;
    AddCommentCard* add_;
    QWidget* back_;
    int footerKind_ = -1; // 0 none, 1 skeleton, 2 empty banner
    GrowInSwitcher* pendingSwitch_ = nullptr;
    quint64 builtKey_ = 0;
    bool registered_ = false;
};
