#pragma once
// The three forms that write comments, and the comment counter.
//
//  - CommentTextField: a growing plain-text field (1 to `maxLines` lines) that holds at most 500
//    UTF-16 units whether typed or pasted, never leaving half of a surrogate pair. Enter submits,
//    Shift+Enter breaks the line. Text only: nothing typed is ever read as markup.
//  - AddCommentCard: the counter (the title's count, read again on every change), the three order
//    buttons and (signed in) the new-comment field; the card that shows holds the holder's shared
//    focus node (the page's and the comments tab's both exist; the hidden one never takes it). A
//    press outside the focused field takes its focus, as in the edit form; the send row ("Спойлер", counter, "Отправить") opens 200 ms
//    after the field gains focus or text and closes 200 ms after it is empty, unfocused and
//    without the spoiler flag; it grows and fades in (and out) over 250 ms.
//  - AnswerForm: a reply under a comment; after its first frame it grows open over 250 ms and then
//    takes the focus (from the new-comment field too); it shrinks over 250 ms before it goes, and
//    closes itself when sending.
//  - EditCommentForm: changes a comment or reply; fades in over 200 ms, then takes the focus; fades
//    out before it goes; a save the server refuses keeps it open with the text as typed.
// An empty text is sent by neither the button nor Enter; while a send runs a second one does
// nothing. Every step after a wait checks that the form still exists. The forms show no messages
// of their own: the holder shows success and failure.
#include <QCoroTask>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class CommentsProvider;
class KitAnimationController;
class QCheckBox;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class RoundedRectIconButton;

class CommentTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 500;

    CommentTextField(const QString& hint, int maxLines, QWidget* parent = nullptr);
    ~CommentTextField() override;
    QString text() const { return toPlainText(); }
    // A press anywhere outside the focused field takes its focus away.
    void setUnfocusOnTapOutside(bool on) { unfocusOnTapOutside_ = on; }
    // Lines the text takes at the field's width (at least one).
    int lineCount() const;
    int length() const { return int(toPlainText().size()); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enforceLimit();
    void updateHeight();
    void watchPresses(bool on);
    int maxLines_;
    bool enforcing_ = false;
    bool unfocusOnTapOutside_ = false;
    bool watchingApp_ = false;
};

// "Комментариев:" and the count, after a comment icon.
class CommentCounter : public QWidget {
    Q_OBJECT
public:
    explicit CommentCounter(qint64 count, QWidget* parent = nullptr);
    QLabel* label() const { return label_; }
    void setCount(qint64 count);
    QString text() const;

private:
    QLabel* label_;
};

// The row under a field: spoiler check box and label, the live counter, the action button. A
// click on the label "Спойлер" flips the check box as a click on the box does, but only the box's
// own click reports `clicked` (the add-comment card reacts to that one alone).
class CommentSendRow : public QWidget {
    Q_OBJECT
public:
    CommentSendRow(const QString& action, QWidget* parent = nullptr);
    QCheckBox* spoiler() const { return spoiler_; }
    QLabel* spoilerLabel() const { return spoilerLabel_; }
    QLabel* counter() const { return counter_; }
    QPushButton* button() const { return button_; }
    void setLength(int length);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCheckBox* spoiler_;
    QLabel* spoilerLabel_;
    QLabel* counter_;
    QPushButton* button_;
};

class AddCommentCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInteractionDelayMs = 200;
    static constexpr int kSendRowMs = 250;
    static constexpr int kMaxLines = 10;

    AddCommentCard(CommentsProvider* provider, bool inTab, qint64 commentsCount, QWidget* parent = nullptr);
    ~AddCommentCard() override;

    bool isExpanded() const { return expanded_; }
    bool isSending() const { return sending_; }
    CommentTextField* field() const { return field_; }
    CommentSendRow* sendRow() const { return sendRow_; }
    CommentCounter* counter() const { return counter_; }
    QList<RoundedRectIconButton*> orderButtons() const { return orderButtons_; }
    // Whether the card shows anything (the inline card is empty on narrow windows).
    bool showsContent() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    // The shown card holds the thread's new-comment focus (a hidden twin never takes it).
    void claimFocusNode();
    // The title's comment count as the page's title holder has it now (the constructor's until
    // the card sits below a page).
    qint64 commentsCount() const;
    void onInteraction();
    void addComment();
    void setExpanded(bool expanded);

    QPointer<CommentsProvider> provider_;
    bool inTab_;
    QWidget* body_ = nullptr;
    CommentCounter* counter_ = nullptr;
    QList<RoundedRectIconButton*> orderButtons_;
    CommentTextField* field_ = nullptr;
    CommentSendRow* sendRow_ = nullptr;
    // The send row grows and fades in (and back out) over kSendRowMs.
    KitAnimationController* sendRowShown_ = nullptr;
    QGraphicsOpacityEffect* sendRowOpacity_ = nullptr;
    qint64 commentsCount_ = 0;
    bool expanded_ = false;
    bool sending_ = false;
};

// What the answer and edit forms share: the field and the send row with its close button, the
// open value each form shows its own way (`opened`, 0 closed … 1 open over the form's time),
// taking the focus once open, and closing after running the value back. A send does nothing while
// one runs or with an empty text; the form closes as the send starts or after it succeeds.
class CommentForm : public QWidget {
    Q_OBJECT
public:
    CommentTextField* field() const { return field_; }
    CommentSendRow* sendRow() const { return sendRow_; }
    bool isOpen() const { return open_; }
    bool isSending() const { return sending_; }
    double openValue() const;

protected:
    enum class CloseOn { send, success };
    CommentForm(CommentsProvider* provider, std::function<void()> close, const QString& hint, const QString& action,
                int maxLines, int openMs, CloseOn closeOn, QWidget* parent);
    KitAnimationController* opened() const { return opened_; }
    // Last in each form's constructor: the form opens after its first frame.
    void start();
    // Just before the form opens.
    virtual void beforeOpening() {}
    // Sends the text; false when the server refused it.
    virtual QCoro::Task<bool> send(CommentsProvider* provider, QString text, bool containsSpoilers) = 0;

    QPointer<CommentsProvider> provider_;

private:
    QCoro::Task<void> opening();
    QCoro::Task<void> submit();
    QCoro::Task<void> closeForm();
    void sync();

    std::function<void()> close_;
    int openMs_;
    CloseOn closeOn_;
    CommentTextField* field_;
    CommentSendRow* sendRow_;
    KitAnimationController* opened_;
    bool open_ = false;
    bool sending_ = false;
};

class AnswerForm : public CommentForm {
    Q_OBJECT
public:
    static constexpr int kOpenMs = 250;
    static constexpr int kMaxLines = 3;

    AnswerForm(CommentsProvider* provider, std::function<void()> close, qint64 commentId, QWidget* parent = nullptr);

protected:
    // The new-comment field gives up the focus.
    void beforeOpening() override;
    QCoro::Task<bool> send(CommentsProvider* provider, QString text, bool containsSpoilers) override;

private:
    // The form's height follows the open value: it grows open and shrinks.
    void applyOpenValue(double v);

    qint64 commentId_;
};

class EditCommentForm : public CommentForm {
    Q_OBJECT
public:
    static constexpr int kOpenMs = 200;
    static constexpr int kMaxLines = 5;

    EditCommentForm(CommentsProvider* provider, std::function<void()> close, qint64 id, bool containsSpoilers,
                    const QString& text, std::optional<qint64> parentId, QWidget* parent = nullptr);
    bool isSaving() const { return isSending(); }

protected:
    QCoro::Task<bool> send(CommentsProvider* provider, QString text, bool containsSpoilers) override;

private:
    qint64 id_;
    std::optional<qint64> parentId_;
    // The form's opacity follows the open value: it fades in and out.
    QGraphicsOpacityEffect* opacity_;
};
