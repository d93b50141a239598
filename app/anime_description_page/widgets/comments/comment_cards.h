#pragma once
// The cards of the comment thread.
//
//  - CommentCard: a top-level comment: avatar with rank ring and crown, name and relative date
//    (a click opens the author's profile), the menu (signed in only), the text under its spoiler
//    and reported covers, the like row with the replies toggle, the answer and edit forms in
//    place, and the replies section, which opens and closes over 300 ms (0 ms while the holder's
//    instantExpandCommentId names this comment) and builds its reply cards only while open or
//    closing. A strip under the avatar shows a vertical progress while the comment is busy, else
//    the thread line while replies are open or a reply is being sent (fading in and out over 300 ms).
//    The author name keeps to one line: it shrinks to fit, then is cut with an ellipsis.
//  - ReplyCard: the same for a reply (no replies of its own); the highlighted reply's card is the
//    holder's reply anchor.
//  - ReplyCardPlaceholder, CommentCardPlaceholder, CommentsListPlaceholder: skeletons.
//
// Cards are rebuilt from the holder (its item's flags and counts) and keep nothing that must
// survive recycling: the expanded text, dismissed covers and half-typed forms live in the list's
// CommentsListMemory by item id. A card whose list moves it to another comment (comments put
// above it) first stows its comment's state there, and the card that shows that comment next
// takes it over, so the state stays with the comment.
//
// What a user does on a card (a menu entry, a like, the replies toggle, a form closing) reaches
// the holder, whose notification rebuilds the card at once, often from inside the event or signal
// of a widget the rebuild replaces (Qt's menu, for one, still writes to itself after its entry has
// run). Replaced widgets are therefore never deleted on the spot: they are retired, hidden at
// once and deleted when control is back in the event loop.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "anime_description_page/models/comment.h"
#include "components/icons/app_icons.h"

class CommentsProvider;
class CommentForm;
class CommentText;
class KitAnimationController;
class QVBoxLayout;
class QMenu;
class SmoothAutoScrollController;
class QLabel;

// Hides `widget` at once and deletes it once control is back in the event loop (see above); it is
// taken out of its parent's layout and marked "retired" until then.
void retireCommentWidget(QWidget* widget);

// What survives a card being recycled, by item id; emptied when the list is rebuilt. The drafts
// are the half-typed text and spoiler flag of an item's open answer and edit forms: a form made
// again for the item (its card was recycled and came back) starts from them; a draft goes when
// its form is closed.
class CommentsListMemory : public QObject {
    Q_OBJECT
public:
    struct Draft {
        QString text;
        bool spoiler = false;
    };
    struct Item {
        bool textExpanded = false;
        bool spoilerDismissed = false;
        bool reportDismissed = false;
        std::optional<Draft> answerDraft;
        std::optional<Draft> editDraft;
    };
    // Where an animation stood: its value, its direction and whether it ran.
    struct Motion {
        double value = 0;
        bool forward = true;
        bool running = false;
    };
    // A comment's card state while no card shows the comment (stowed by a card moved to another
    // comment): the replies section's opening, the thread line's, and the open forms of the
    // comment and its replies, kept whole (hidden, held by the memory) with their focus mark.
    struct StowedForm {
        QPointer<QWidget> form;
        bool edit = false;
        qint64 itemId = 0;
        bool hadFocus = false;
    };
    struct CardState {
        Motion replies;
        Motion threadLine;
        bool threadLineSet = false;
        bool dropRepliesAfterReverse = false;
        QList<StowedForm> forms;
    };

    using QObject::QObject;
    ~CommentsListMemory() override;
    Item& item(qint64 id) { return items_[id]; }
    Item* find(qint64 id)
    {
        auto it = items_.find(id);
        return it == items_.end() ? nullptr : &*it;
    }
    // Forgets everything, stowed card states included (their forms are retired).
    void clear();

    // Keeps `state` for `commentId` (a state stowed before for it is dropped).
    void stow(qint64 commentId, CardState state);
    // The state stowed for `commentId`, taken out of the memory; none when nothing is stowed.
    std::optional<CardState> takeStowed(qint64 commentId);
    // The hidden widget that holds stowed forms.
    QWidget* parking();

private:
    void retireForms(const CardState& state);

    QHash<qint64, Item> items_;
    QHash<qint64, CardState> stowed_;
    std::unique_ptr<QWidget> parking_;
};

// One menu entry: its icon, label, colour (none: the default) and action.
struct CommentMenuEntry {
    AppIconData icon;
    QString label;
    std::optional<QColor> color;
    std::function<void()> action;
};

// The text of a comment or reply under its covers. Its size changes (the text unfolded or folded,
// a cover gone) animate over kResizeMs from the top.
class CommentBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int kResizeMs = 130;

    CommentBody(CommentsProvider* provider, CommentsListMemory* memory, const CommentBase& item, QWidget* parent = nullptr);
    CommentText* text() const { return text_; }
    class SpoilerAlert* spoiler() const { return spoiler_; }
    class ReportedAlert* reported() const { return reported_; }
    // The box that animates the size changes.
    class AnimatedSizeBox* sizeBox() const { return resize_; }

private:
    CommentText* text_;
    AnimatedSizeBox* resize_;
    SpoilerAlert* spoiler_;
    ReportedAlert* reported_;
};

class ReplyCard : public QWidget {
    Q_OBJECT
public:
    // `owner`: the comment card that keeps the reply's forms across rebuilds (none: made here).
    ReplyCard(const Reply& reply, bool last, CommentsProvider* provider, CommentsListMemory* memory,
              class CommentCard* owner = nullptr, QWidget* parent = nullptr);
    ~ReplyCard() override;
    qint64 replyId() const { return replyId_; }
    const QList<double>& crown() const { return reply_.crown; }
    QList<CommentMenuEntry> buildMenuItems() const;
    QWidget* menuButton() const { return menuButton_; }
    QWidget* avatar() const { return avatar_; }
    QWidget* header() const { return header_; }
    CommentBody* body() const { return body_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<CommentsProvider> provider_;
    Reply reply_;
    qint64 replyId_;
    QWidget* menuButton_ = nullptr;
    QWidget* avatar_ = nullptr;
    QWidget* header_ = nullptr;
    CommentBody* body_ = nullptr;
};

class CommentCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRepliesMs = 300;
    static constexpr int kThreadLineMs = 300;

    CommentCard(CommentsProvider* provider, CommentsListMemory* memory, int position, qint64 commentId,
                SmoothAutoScrollController* scrollController, QWidget* parent = nullptr);
    ~CommentCard() override;

    qint64 commentId() const { return commentId_; }
    int position() const { return position_; }
    // Points a recycled card at another comment (taking that comment's stowed state when there is
    // one), or moves it to another position.
    void rebind(int position, qint64 commentId);
    // Puts this comment's state (replies and thread line opening, open forms) into the list's
    // memory, for the card that shows the comment next; a list calls it before it moves the card
    // to another comment.
    void stowState();
    QList<CommentMenuEntry> buildMenuItems() const;
    QWidget* menuButton() const { return menuButton_; }
    QWidget* repliesToggle() const { return toggle_; }
    QWidget* repliesSection() const { return replies_; }
    QList<ReplyCard*> replyCards() const;
    CommentBody* body() const { return body_; }
    double repliesValue() const;
    // Opens the menu as the menu button does (the open menu is a child of this card).
    QMenu* openMenu(QWidget* anchor, const QList<CommentMenuEntry>& entries);
    // The open answer or edit form of `itemId` (this comment or one of its replies): the one kept
    // from before the last rebuild, so its text and focus survive, or a new one from `make`.
    QWidget* formFor(bool edit, qint64 itemId, const std::function<CommentForm*()>& make);
    // The crowns drawn over the card (in card coordinates, each box turned by −20° about its
    // centre): the author's above the avatar's upper-left rim, then one above the upper-left corner
    // of each shown reply card whose author has one. They are painted on a layer above the
    // card's content, so the avatar's row does not clip them.
    struct CrownMark {
        QRectF box;
        QList<double> shape;
    };
    QList<CrownMark> crowns() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void forgetClosedDrafts(const Comment& comment);
    void keepDraft(CommentForm* form, bool edit, qint64 itemId);
    void syncExpansion();
    void syncReplies();
    void toggleReplies();
    void parkForms(bool repliesOnly = false);
    void dropParkedForms();
    void takeStowedState();

    QPointer<CommentsProvider> provider_;
    QPointer<CommentsListMemory> memory_;
    int position_;
    qint64 commentId_;
    QPointer<SmoothAutoScrollController> scroll_;
    QString shown_; // what the card was last built from
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* menuButton_ = nullptr;
    QWidget* avatar_ = nullptr;
    QWidget* crownLayer_ = nullptr;
    QWidget* toggle_ = nullptr;
    QWidget* replies_ = nullptr;
    QWidget* strip_ = nullptr;
    CommentBody* body_ = nullptr;
    KitAnimationController* expansion_;
    // The thread line's opacity (0 hidden … 1 shown).
    KitAnimationController* threadLine_;
    bool threadLineSet_ = false;
    bool dropRepliesAfterReverse_ = false;
    struct KeptForm {
        QPointer<QWidget> form;
        bool edit = false;
        qint64 itemId = 0;
        // The form's field had the keyboard focus when the form was parked for a rebuild.
        bool hadFocus = false;
    };
    void restoreFormFocus();
    QList<KeptForm> forms_;
};

class ReplyCardPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit ReplyCardPlaceholder(std::optional<QString> userName, QWidget* parent = nullptr);
};

class CommentCardPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit CommentCardPlaceholder(std::optional<QString> userName = std::nullopt,
                                    std::optional<QString> text = std::nullopt, QWidget* parent = nullptr);
};

class CommentsListPlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCards = 4;
    explicit CommentsListPlaceholder(QWidget* parent = nullptr);
};
