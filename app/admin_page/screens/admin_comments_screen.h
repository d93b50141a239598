#pragma once
// The console's comment moderation page: the title "Activities", a progress bar while the first
// page loads (a thin one while a further page loads), then the feed, newest first, under
// pull-to-refresh. The comment that was the newest on the previous visit is followed by a red bar
// "Точка невозврата".
//
// AdminCommentCard: the side block (the 80 × 80 avatar with "💩" over it while the comment is in
// the trash, likes, dislikes and the comment's age) stands left of a top-level comment and right
// of a reply; the main column has the header "name [id]" (both open the author's profile), a thin
// bar while an action runs, and the comment text in a slide item. Sliding right uncovers delete
// (at once, no question) and trash; sliding left uncovers reply, "SPOILER"/"UNSPOILER" (tap: toggle
// the mark; long press: edit) and "FAST REPLY". Tapping the text opens the title at the comment:
// "/anime/<title>/comment/<parent>", or the comment's own id for a top-level one.
//
// AdminCommentText folds a text longer than 5 lines to 5 fading lines with "Развернуть" /
// "Скрыть" below; the fold and the spoiler label are kept per comment while scrolled away. Texts
// from the server are drawn as plain text.
//
// AdminReplyWidget (in a bottom sheet): answer, fast answer (filled with the canned reply) or edit
// (filled with the comment's text and mark). While it sends it shows a ring; then a green check or
// a red cross for 2 s, after which the sheet closes (success) or the editor comes back.
#include <QFont>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

#include "admin_page/models/flat_comment.h"
#include "admin_page/providers/admin_comments_provider.h"
#include "admin_page/widgets/admin_list_body.h"

class AdminAvatar;
class KitAnimationController;
class CustomSlidable;
class DefaultReloadIndicator;
class FittedText;
class KitLinearProgress;
class LazyListView;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QTextLayout;
class AppButton;

class AdminCommentText : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFoldLines = 5;
    // The fold opens and closes over this long (linear).
    static constexpr int kFoldMs = 130;
    // "Развернуть" / "Скрыть": size 16, bold, dimmed to this opacity (at 70 % it fell below the
    // readable contrast on the card in both themes).
    static constexpr double kToggleOpacity = 0.85;

    AdminCommentText(const QString& text, bool small, bool expanded, std::function<void(bool)> onExpanded,
                     QWidget* parent = nullptr);
    ~AdminCommentText() override;
    // A rebound entry: the new text in its state, at once (no animation).
    void setText(const QString& text, bool expanded);
    QString text() const { return text_; }
    // Lines the text needs at `width`.
    int lineCount(int width) const;
    bool isFoldable() const { return lineCount(textWidth()) > kFoldLines; }
    bool isExpanded() const { return expanded_; }
    // The height of the text shown now at the current width: 5 lines folded, every line open, in
    // between while the fold moves.
    double shownTextHeight() const { return shownTextHeight(textWidth()); }
    // The "Развернуть" / "Скрыть" toggle (hidden when the text fits 5 lines).
    QLabel* toggle() const { return toggle_; }
    // 18, or 16 while the window is small.
    int fontPixelSize() const { return small_ ? kSmallTextPx : kTextPx; }
    static constexpr int kTextPx = 18;
    static constexpr int kSmallTextPx = 16;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // The height the text asks for changed (the fold moved).
    void heightChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int textWidth() const { return width(); }
    double shownTextHeight(int width) const;
    QFont font() const;
    void followWindow();
    // The text laid out at `width`: built once per text, width and font, then reused by measuring
    // and painting alike (shaping is the costly part of a frame).
    const QTextLayout& layoutAt(int width) const;
    void refreshToggle();

    QString text_;
    bool small_;
    bool expanded_;
    std::function<void(bool)> onExpanded_;
    QLabel* toggle_;
    // 0 folded, 1 open.
    KitAnimationController* fold_;
    mutable std::unique_ptr<QTextLayout> layout_;
    mutable int layoutWidth_ = -1;
    mutable QFont layoutFont_;
};

class AdminCommentCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTextMinHeight = 110;
    static constexpr int kPanelRadius = 14;
    static constexpr int kTextPadding = 12;
    static constexpr double kPrimaryExtent = 0.5;
    static constexpr double kSecondaryExtent = 0.7;

    // `expanded` is the list's memory of unfolded comments.
    AdminCommentCard(AdminCommentsProvider* holder, const FlatComment& comment, std::shared_ptr<QSet<qint64>> expanded,
                     QWidget* parent = nullptr);
    void setComment(const FlatComment& comment);
    const FlatComment& comment() const { return comment_; }

    AdminAvatar* avatar() const { return avatar_; }
    // "name [id]" on one line, shrinking to fit.
    FittedText* header() const { return header_; }
    QWidget* textBox() const { return textBox_; }
    AdminCommentText* text() const { return text_; }
    CustomSlidable* slidable() const { return slidable_; }
    KitLinearProgress* busyBar() const { return busy_; }
    QWidget* deleteAction() const { return delete_; }
    QWidget* trashAction() const { return trash_; }
    QWidget* replyAction() const { return reply_; }
    QWidget* spoilerAction() const { return spoiler_; }
    QWidget* fastReplyAction() const { return fastReply_; }
    // The "spoiler" label (shown on a marked comment).
    QWidget* spoilerMark() const { return spoilerLabel_; }
    // The side block stands on the right (a reply).
    bool sideOnRight() const;
    QString spoilerCaption() const;
    bool showsTrashSign() const;
    bool showsSpoilerLabel() const;

    // The route a tap on the text opens.
    static QString commentRoute(const FlatComment& comment);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();
    void fitText();
    void placeSpoilerMark();
    void openEditor(int mode);

    QPointer<AdminCommentsProvider> holder_;
    FlatComment comment_;
    std::shared_ptr<QSet<qint64>> expanded_;
    QWidget* side_ = nullptr;
    AdminAvatar* avatar_ = nullptr;
    QWidget* trashSign_ = nullptr;
    QWidget* stats_ = nullptr;
    QWidget* main_ = nullptr;
    FittedText* header_ = nullptr;
    KitLinearProgress* busy_ = nullptr;
    CustomSlidable* slidable_ = nullptr;
    QWidget* textBox_ = nullptr;
    AdminCommentText* text_ = nullptr;
    QWidget* spoilerLabel_ = nullptr;
    QWidget* delete_ = nullptr;
    QWidget* trash_ = nullptr;
    QWidget* reply_ = nullptr;
    QWidget* spoiler_ = nullptr;
    QWidget* fastReply_ = nullptr;
};

// One entry of the feed: the card, and the red bar under the previous visit's newest comment.
class AdminCommentEntry : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDividerHeight = 30;

    AdminCommentEntry(AdminCommentsProvider* holder, const FlatComment& comment, std::shared_ptr<QSet<qint64>> expanded,
                      QWidget* parent = nullptr);
    void setComment(const FlatComment& comment);
    AdminCommentCard* card() const { return card_; }
    // The "Точка невозврата" bar, when shown.
    bool showsDivider() const;
    QWidget* divider() const { return divider_; }

private:
    QPointer<AdminCommentsProvider> holder_;
    AdminCommentCard* card_;
    QWidget* divider_;
};

class AdminReplyWidget : public QWidget {
    Q_OBJECT
public:
    enum class Mode { reply, fastReply, edit };
    static constexpr int kMaxLength = 1000;
    // How long the result mark stays (tests shorten it).
    static int& resultMs();

    AdminReplyWidget(AdminCommentsProvider* holder, const FlatComment& comment, Mode mode, QWidget* parent = nullptr);
    QPlainTextEdit* field() const { return field_; }
    QCheckBox* spoilerBox() const { return spoiler_; }
    AppButton* sendButton() const { return send_; }
    QLabel* title() const { return title_; }
    // 0 editor, 1 ring, 2 success mark, 3 failure mark.
    int stage() const;

    // Opens the editor in a bottom sheet over the root navigator.
    static void open(AdminCommentsProvider* holder, const FlatComment& comment, Mode mode);

private:
    void send();
    void refresh();

    QPointer<AdminCommentsProvider> holder_;
    FlatComment comment_;
    Mode mode_;
    QStackedWidget* stack_;
    QLabel* title_;
    QPlainTextEdit* field_;
    QCheckBox* spoiler_;
    AppButton* send_;
    QLabel* sendLabel_;
};

class AdminCommentsScreen : public QWidget {
    Q_OBJECT
public:
    // `holder` null: a holder of its own, made now and deleted with the page.
    explicit AdminCommentsScreen(std::unique_ptr<AdminCommentsProvider> holder = nullptr, QWidget* parent = nullptr);
    ~AdminCommentsScreen() override;

    AdminCommentsProvider* holder() const { return holder_.get(); }
    LazyListView* list() const { return list_; }
    DefaultReloadIndicator* reloader() const { return parts_.reloader; }
    bool showsFirstLoad() const;
    bool showsPageLoad() const;
    AdminCommentEntry* entryFor(qint64 commentId) const;

private:
    void refresh();
    std::unique_ptr<AdminCommentsProvider> holder_;
    std::shared_ptr<QSet<qint64>> expanded_;
    AdminListBody::Parts parts_;
    LazyListView* list_;
};
