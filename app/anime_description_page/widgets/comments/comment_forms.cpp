/*
 * Lets the user write, answer and edit comments. The same text field and send row serve the new
 * comment card and the forms; Enter in the field and a click on the row's button lead to one send
 * path, which sending_ keeps from running twice at once. A form's constructor ends with start(),
 * which plays the opening and then focuses the field; closeForm() plays it backwards and calls the
 * owner's close function. Sending and waiting are coroutines that may outlast their widget, so
 * they check a QPointer before touching it again.
 */
#include "anime_description_page/widgets/comments/comment_forms.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QApplication>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/comments_provider.h"
#include "anime_description_page/widgets/comments/comment_label.h"
#include "components/animation/kit_animation.h"
#include "components/buttons/rounded_rect_icon_button.h"
#include "components/icons/app_icon.h"
#include "components/icons/app_icons.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/owned_sleep.h"
#include "utils/shared_prefs.h"
#include "utils/size_extensions.h"

namespace comment_forms_detail {
// The colour is passed as a function of the theme, while the font is read once, from the theme
// current at creation.
QLabel* formLabel(const QString& text, QWidget* parent)
{
    auto* label = new CommentLabel(text, [](const MyTheme& theme) { return theme.bodyTextStyle.color; }, parent);
    label->setFont(MyTheme::current().bodyTextStyle.font());
    return label;
}

// Asked while widgets are being built: signed out, AddCommentCard makes no field or send row at
// all, and CommentForm hides its field.
bool formSignedIn()
{
    return SharedPrefs::instance().user().has_value();
}

// Paints `w` and everything in it anew. A form shown through an opacity effect was drawn from the
// effect's picture of it; once the effect is off, parts that picture never renewed (its field's
// text) would stay on the screen as they were.
void repaintAll(QWidget* w)
{
    w->update();
    for (QWidget* child : w->findChildren<QWidget*>())
        child->update();
}
} // namespace comment_forms_detail

using namespace comment_forms_detail;

// ---- CommentTextField ---------------------------------------------------------------------------

CommentTextField::CommentTextField(const QString& hint, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent), maxLines_(maxLines)
{
    setPlaceholderText(hint);
    // Tab moves to the next widget instead of putting a tab character into the comment.
    setTabChangesFocus(true);
    setFont(MyTheme::current().bodyTextStyle.font());
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical policy is fixed because updateHeight() alone decides the height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The limit comes first, so the height is measured on the text that stays.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        enforceLimit();
        updateHeight();
    });
    updateHeight();
}

// Keeps the text within kMaxLength UTF-16 units, so a character made of a surrogate pair counts as
// two. With 3 units too many and the cursor at 10, units 7 to 9 go and the cursor ends at 7.
void CommentTextField::enforceLimit()
{
    // Removing the excess below emits textChanged again, which leads back here before the removal
    // has returned; the flag ends that inner call.
    if (enforcing_)
        return;
    const QString t = toPlainText();
    const qsizetype excess = t.size() - kMaxLength;
    if (excess <= 0)
        return;
    // The excess goes from just before the cursor (what was typed or pasted last); a surrogate
    // pair is never split.
    QTextCursor c = textCursor();
    int end = c.position();
    // Too little text stands before the cursor to cover the excess (cursor at 2, excess 5 would
    // start at −3), so the cut is taken from the end of the text instead.
    if (end < excess)
        end = int(t.size());
    int start = int(end - excess);
    // The cut would begin on the second half of a pair, so it takes the first half too; the text
    // then ends up one unit under the limit.
    if (start > 0 && start < t.size() && t.at(start).isLowSurrogate())
        --start;
    enforcing_ = true;
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    // textCursor() handed out a copy, so the field's own cursor has to be set to the place of the
    // cut.
    setTextCursor(c);
    enforcing_ = false;
}

int CommentTextField::lineCount() const
{
    // Each paragraph wrapped at the viewport's width now: the document's own layout is lazy and
    // holds a paragraph on one line until the field has been laid out and painted.
    const qreal width = viewport()->width() - document()->documentMargin() * 2;
    // Before the field has a usable width nothing can be wrapped; one line stands in until
    // resizeEvent() measures again.
    if (width <= 0)
        return 1;
    int lines = 0;
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        QTextLayout layout(b.text(), font());
        layout.setTextOption(option);
        layout.beginLayout();
        int n = 0;
        // The width must be set on a line before the next one is created, since it decides how
        // much text the line takes and where the next begins. createLine() gives an invalid line
        // once the paragraph is used up.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++n;
        }
        layout.endLayout();
        // An empty paragraph still takes up a row in the field.
        lines += std::max(n, 1);
    }
    return std::max(lines, 1);
}

// Sizes the field to its wrapped text, between one line and maxLines_: with a maximum of 5, 8
// wrapped lines give the height of 5 and the rest is reached by scrolling.
void CommentTextField::updateHeight()
{
    const QFontMetrics fm(font());
    const int lines = std::clamp(lineCount(), 1, maxLines_);
    const int h = lines * fm.lineSpacing() + int(document()->documentMargin() * 2) + frameWidth() * 2 + 4;
    // Setting the height causes a resize, and resizeEvent() calls back here; leaving an equal
    // height alone ends that circle.
    if (h != height())
        setFixedHeight(h);
}

void CommentTextField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text anew (the first layout of a filled field among them).
    updateHeight();
}

// A field may be destroyed while it still has the focus and so still watches the application.
CommentTextField::~CommentTextField()
{
    watchPresses(false);
}

// Starts or stops watching the whole application's events. watchingApp_ keeps installing and
// removing paired, so repeated calls with the same value do nothing, and the filter costs
// something only while the field has focus.
void CommentTextField::watchPresses(bool on)
{
    if (on == watchingApp_ || !qApp)
        return;
    watchingApp_ = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void CommentTextField::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    // The tap-outside setting is read when the focus arrives; a field without it never installs
    // the filter from here.
    watchPresses(unfocusOnTapOutside_);
}

void CommentTextField::focusOutEvent(QFocusEvent* event)
{
    watchPresses(false);
    QPlainTextEdit::focusOutEvent(event);
}

// Drops the focus on a press outside the field. The press itself is passed on, so the button or
// link under it still reacts to the same click.
bool CommentTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watchingApp_ && event->type() == QEvent::MouseButtonPress && hasFocus()) {
        // The press may be meant for any widget, so its global position is mapped into the field
        // instead of using the receiver's local one.
        const auto* me = static_cast<QMouseEvent*>(event);
        if (!rect().contains(mapFromGlobal(me->globalPosition()).toPoint()))
            clearFocus();
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

QSize CommentTextField::sizeHint() const
{
    return {200, height() > 0 ? height() : QFontMetrics(font()).lineSpacing() + 16};
}

void CommentTextField::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Plain Enter sends, on the main keys and the keypad alike. The base class never sees the key,
    // so no line break lands in the text.
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        emit submitted();
        return;
    }
    // The inserted newline starts a new paragraph, which lineCount() wraps and counts by itself.
    if (enter) {
        // Shift+Enter: a line break.
        insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---- CommentCounter and the send row ------------------------------------------------------------

CommentCounter::CommentCounter(qint64 count, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new AppIcon(AppIcons::material(QStringLiteral("comment")), 20, std::nullopt, {}, this));
    label_ = formLabel(QString(), this);
    row->addWidget(label_);
    row->addStretch(1);
    setCount(count);
}

void CommentCounter::setCount(qint64 count)
{
    label_->setText(QStringLiteral("Комментариев: ") + QString::number(count));
}

QString CommentCounter::text() const
{
    return label_->text();
}

CommentSendRow::CommentSendRow(const QString& action, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    spoiler_ = new QCheckBox(this);
    spoilerLabel_ = formLabel(QStringLiteral("Спойлер"), this);
    spoilerLabel_->setCursor(Qt::PointingHandCursor);
    // The label is separate from the check box, so it passes its clicks on through this filter.
    spoilerLabel_->installEventFilter(this);
    counter_ = formLabel(QString(), this);
    button_ = new QPushButton(action, this);
    row->addWidget(spoiler_);
    row->addWidget(spoilerLabel_);
    row->addStretch(1);
    row->addWidget(counter_);
    row->addWidget(button_);
    setLength(0);
}

// Makes the label act like the check box's own text. Only a left release inside the label counts,
// so a press dragged off it changes nothing.
bool CommentSendRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == spoilerLabel_ && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
        && spoilerLabel_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        spoiler_->setChecked(!spoiler_->isChecked());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CommentSendRow::setLength(int length)
{
    counter_->setText(QString::number(length) + QStringLiteral(" / ") + QString::number(CommentTextField::kMaxLength));
}

// ---- AddCommentCard -----------------------------------------------------------------------------

AddCommentCard::AddCommentCard(CommentsProvider* provider, bool inTab, qint64 commentsCount, QWidget* parent)
    : QWidget(parent), provider_(provider), inTab_(inTab), commentsCount_(commentsCount)
{
    setObjectName(QStringLiteral("addCommentCard"));
    // This width, or 1280 without a parent, settles the counter's place for the card's whole life;
    // later resizes only show or hide the body.
    const qreal w = parent && parent->window() ? parent->window()->width() : 1280;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget(this);
    outer->addWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    counter_ = new CommentCounter(commentsCount, body_);
    auto* orderRow = new QHBoxLayout;
    // On a narrow window the counter gets a line of its own above the order buttons, otherwise it
    // shares theirs.
    if (SizeExtensions::isSm(w))
        column->addWidget(counter_);
    else
        orderRow->addWidget(counter_);
    orderRow->addStretch(1);
    orderRow->addWidget(new AppIcon(AppIcons::material(QStringLiteral("sort")), 22, std::nullopt, {}, body_));
    const QList<std::pair<OrderCommentsBy, AppIconData>> orders{
        {OrderCommentsBy::date, AppIcons::calendar()},
        {OrderCommentsBy::rating, AppIcons::material(QStringLiteral("thumb-up"))},
        {OrderCommentsBy::answers, AppIcons::material(QStringLiteral("forum"))},
    };
    for (const auto& [order, icon] : orders) {
        auto* b = new RoundedRectIconButton(icon, false, {}, body_);
        // sync() reads the order back from this property to tell which button is the current one.
        b->setProperty("order", int(order));
        orderButtons_ << b;
        orderRow->addWidget(b);
    }
    column->addLayout(orderRow);
    // Signed out, field_, sendRow_ and sendRowShown_ stay null, which is why the methods below
    // test them before use.
    if (formSignedIn()) {
        field_ = new CommentTextField(QStringLiteral("Оставить комментарий..."), kMaxLines, body_);
        field_->setUnfocusOnTapOutside(true);
        column->addWidget(field_);
        sendRow_ = new CommentSendRow(QStringLiteral("Отправить"), body_);
        // The row starts hidden, without height and transparent, matching value 0 of the
        // animation, so its first opening does not jump.
        sendRow_->hide();
        sendRow_->setMaximumHeight(0);
        sendRowOpacity_ = new QGraphicsOpacityEffect(sendRow_);
        sendRowOpacity_->setOpacity(0);
        sendRow_->setGraphicsEffect(sendRowOpacity_);
        column->addWidget(sendRow_);
        sendRowShown_ = new KitAnimationController(kSendRowMs, this);
        // One value drives visibility, height and opacity. With a row that wants 40 pixels, 0.5
        // gives 20 pixels at half opacity; at 1 the height limit is lifted so the row can follow
        // its layout.
        connect(sendRowShown_, &KitAnimationController::valueChanged, this, [this](double v) {
            sendRow_->setVisible(v > 0);
            sendRow_->setMaximumHeight(v >= 1.0 ? QWIDGETSIZE_MAX : int(v * sendRow_->sizeHint().height()));
            sendRowOpacity_->setOpacity(v);
            // Fully shown, the row paints directly (an effect at full opacity only costs).
            sendRowOpacity_->setEnabled(v < 1.0);
        });
        // Several cards can share the holder's focus node, so a change matters only to the card
        // whose field is attached to it now.
        if (provider_)
            connect(provider_->newCommentFocus(), &CommentFocusNode::focusChanged, this, [this] {
                if (provider_ && provider_->newCommentFocus()->field() == field_)
                    onInteraction();
            });
        // The length and the button follow each change at once, while showing or hiding the row
        // waits for the delay in onInteraction().
        connect(field_, &QPlainTextEdit::textChanged, this, [this] {
            sync();
            onInteraction();
        });
        connect(field_, &CommentTextField::submitted, this, [this] { addComment(); });
        connect(sendRow_->button(), &QPushButton::clicked, this, [this] { addComment(); });
        connect(sendRow_->spoiler(), &QCheckBox::clicked, this, [this] { onInteraction(); });
    }
    if (provider_)
        connect(provider_, &ChangeNotifier::changed, this, &AddCommentCard::sync);
    sync();
}

// Detaches the node only if it still points at this field; another card may have claimed it since,
// and its claim must stay.
AddCommentCard::~AddCommentCard()
{
    if (provider_ && field_ && provider_->newCommentFocus()->field() == field_)
        provider_->newCommentFocus()->attach(nullptr);
}

// Asks for the body's own hidden flag, so the answer does not depend on whether the card's parents
// are on screen.
bool AddCommentCard::showsContent() const
{
    return !body_->isHidden();
}

void AddCommentCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // On narrow windows the card at the top of the comments tab is the one shown.
    const QWidget* top = window();
    const bool narrow = top && SizeExtensions::isSm(top->width());
    body_->setHidden(narrow && !inTab_);
    // Showing or hiding the body may change which card is able to take the focus node.
    claimFocusNode();
}

void AddCommentCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Nothing here listens to the title's own count, so it is read again each time the card is
    // shown.
    sync();
    claimFocusNode();
}

// Ties the holder's focus node to this card's field, replacing the one attached before. Hidden
// cards and hidden bodies stay out, so focus asked for through the node goes to a field the user
// can see.
void AddCommentCard::claimFocusNode()
{
    if (!provider_ || !field_ || provider_->isDisposed() || !isVisible() || body_->isHidden())
        return;
    provider_->newCommentFocus()->attach(field_);
}

// The title's count, when a title is found around the card, wins over the number given to the
// constructor, which does not change.
qint64 AddCommentCard::commentsCount() const
{
    const AnimeProviderPtr title = AnimeProviderScope::maybeOf(this);
    return title && title->anime ? title->anime->commentsCount : commentsCount_;
}

void AddCommentCard::sync()
{
    counter_->setCount(commentsCount());
    const OrderCommentsBy current = provider_ ? provider_->order() : OrderCommentsBy::date;
    // The current order's button is marked and gets no action; the others get one that sorts.
    // Marks and actions are set anew on each call, so they follow the holder's order.
    for (RoundedRectIconButton* b : orderButtons_) {
        const auto order = OrderCommentsBy(b->property("order").toInt());
        if (order == current) {
            b->setSelected(true, {});
        } else {
            // The action is kept by the button and may run after the holder is gone, hence the
            // guarded pointer.
            QPointer<CommentsProvider> p = provider_;
            b->setSelected(false, [p, order] {
                if (p)
                    spawn(p->sort(order));
            });
        }
    }
    if (sendRow_) {
        sendRow_->setLength(field_->length());
        // Reads sending_, so code that changes the flag has to call sync() afterwards.
        sendRow_->button()->setEnabled(!field_->text().isEmpty() && !sending_);
    }
}

void AddCommentCard::setExpanded(bool expanded)
{
    expanded_ = expanded;
    if (!sendRowShown_)
        return;
    if (expanded)
        sendRowShown_->forward();
    else
        sendRowShown_->reverse();
}

// Decides after a delay whether the send row should show, from the state found then. Clicking the
// spoiler box takes the focus from an empty field, but by the time of the check the box is ticked
// and the row stays.
void AddCommentCard::onInteraction()
{
    QPointer<AddCommentCard> self = this;
    // The card goes in as a parameter, which the coroutine keeps; captures would vanish with the
    // temporary lambda at the first wait.
    spawn([](QPointer<AddCommentCard> card) -> QCoro::Task<void> {
        if (!co_await sleepWhileAlive(kInteractionDelayMs, card.data()) || !card)
            co_return;
        const bool empty = card->field_->text().isEmpty();
        const bool focused = card->field_->hasFocus();
        const bool spoiler = card->sendRow_->spoiler()->isChecked();
        // A ticked spoiler box keeps an open row open but does not open a closed one: that takes
        // text or focus.
        if (card->expanded_ && empty && !focused && !spoiler)
            card->setExpanded(false);
        else if (!card->expanded_ && (!empty || focused))
            card->setExpanded(true);
    }(self));
}

void AddCommentCard::addComment()
{
    if (sending_ || !provider_ || !field_ || field_->text().isEmpty())
        return;
    // Set before the first wait, so a second Enter or click is turned away while the comment is on
    // its way.
    sending_ = true;
    sync();
    provider_->newCommentFocus()->unfocus();
    QPointer<AddCommentCard> self = this;
    spawn([](QPointer<AddCommentCard> card, QPointer<CommentsProvider> provider, QString text,
       bool spoiler) -> QCoro::Task<void> {
        bool ok = false;
        try {
            ok = co_await provider->addComment(text, spoiler);
        } catch (...) {
            // A failed send frees the card for another try with the text still in place, then lets
            // the error travel on.
            if (card) {
                card->sending_ = false;
                card->sync();
            }
            throw;
        }
        if (!card)
            co_return;
        // A refused comment keeps its text and spoiler mark, so the user can send it again.
        if (ok) {
            card->field_->clear();
            card->sendRow_->spoiler()->setChecked(false);
            card->setExpanded(false);
        }
        card->sending_ = false;
        card->sync();
    }(self, provider_, field_->text(), sendRow_->spoiler()->isChecked()));
}

// ---- CommentForm --------------------------------------------------------------------------------

CommentForm::CommentForm(CommentsProvider* provider, std::function<void()> close, const QString& hint,
                         const QString& action, int maxLines, int openMs, CloseOn closeOn, QWidget* parent)
    : QWidget(parent), provider_(provider), close_(std::move(close)), openMs_(openMs), closeOn_(closeOn)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    field_ = new CommentTextField(hint, maxLines, this);
    sendRow_ = new CommentSendRow(action, this);
    auto* closeButton = new QPushButton(QString(), sendRow_);
    closeButton->setObjectName(QStringLiteral("closeForm"));
    closeButton->setIcon(QIcon(AppIcons::pixmap(AppIcons::close(), 18, MyTheme::current().foregroundColor)));
    sendRow_->layout()->addWidget(closeButton);
    column->addWidget(field_);
    column->addWidget(sendRow_);
    // Signed out, only the field is hidden; the send row with its close button remains, so the
    // form can still be closed.
    field_->setVisible(formSignedIn());
    connect(field_, &QPlainTextEdit::textChanged, this, &CommentForm::sync);
    connect(field_, &CommentTextField::submitted, this, [this] { spawn(submit()); });
    connect(sendRow_->button(), &QPushButton::clicked, this, [this] { spawn(submit()); });
    connect(closeButton, &QPushButton::clicked, this, [this] { spawn(closeForm()); });
    opened_ = new KitAnimationController(openMs_, this);
}

// Subclass constructors call this last, once a prefilled text and their valueChanged handler are
// in place: sync() then counts that text and the handler gets the animation from its start.
void CommentForm::start()
{
    sync();
    spawn(opening());
}

double CommentForm::openValue() const
{
    return opened_->value();
}

void CommentForm::sync()
{
    sendRow_->setLength(field_->length());
    sendRow_->button()->setEnabled(!field_->text().isEmpty() && !sending_);
}

QCoro::Task<void> CommentForm::opening()
{
    QPointer<CommentForm> self = this;
    // A form destroyed while it waits: QWidget announces its end before QPointer lets go of it.
    if (!co_await sleepWhileAlive(0, this) || !self)
        co_return;
    beforeOpening();
    open_ = true;
    opened_->forward();
    // The focus waits until the opening animation has had its full time.
    if (!co_await sleepWhileAlive(openMs_, this) || !self)
        co_return;
    field_->setFocus(Qt::OtherFocusReason);
}

// Sends the text once; repeated calls while sending_ is set, or with an empty field, do nothing.
QCoro::Task<void> CommentForm::submit()
{
    if (sending_ || !provider_ || field_->text().isEmpty())
        co_return;
    QPointer<CommentForm> self = this;
    QPointer<CommentsProvider> provider = provider_;
    sending_ = true;
    sync();
    // Such a form starts closing without waiting for the outcome. Its text can still be read
    // below, because the owner's close function runs only after openMs_. The form may be gone when
    // the answer arrives, so self is checked then.
    if (closeOn_ == CloseOn::send)
        spawn(closeForm());
    field_->clearFocus();
    bool ok = false;
    try {
        ok = co_await send(provider, field_->text(), sendRow_->spoiler()->isChecked());
    } catch (...) {
        if (self) {
            sending_ = false;
            sync();
        }
        throw;
    }
    if (!self)
        co_return;
    // A form that closes on success stays open with its text when the holder reports failure.
    if (ok && closeOn_ == CloseOn::success)
        spawn(closeForm());
    sending_ = false;
    sync();
}

QCoro::Task<void> CommentForm::closeForm()
{
    QPointer<CommentForm> self = this;
    open_ = false;
    opened_->reverse();
    if (!co_await sleepWhileAlive(openMs_, this) || !self)
        co_return;
    if (close_) {
        // Calling the function may destroy the form and close_ with it; the local copy keeps the
        // function alive until it returns.
        auto close = close_;
        close();
    }
}

// ---- AnswerForm ---------------------------------------------------------------------------------

AnswerForm::AnswerForm(CommentsProvider* provider, std::function<void()> close, qint64 commentId, QWidget* parent)
    : CommentForm(provider, std::move(close), QStringLiteral("Ответ на комментарий..."), QStringLiteral("Ответить"),
                  kMaxLines, kOpenMs, CloseOn::send, parent),
      commentId_(commentId)
{
    setObjectName(QStringLiteral("answerForm"));
    connect(opened(), &KitAnimationController::valueChanged, this, &AnswerForm::applyOpenValue);
    // Folds the form to no height before it is first shown, without waiting for the animation's
    // first signal.
    applyOpenValue(0);
    start();
}

// With a size hint of 120 pixels, a value of 0.25 allows 30.
void AnswerForm::applyOpenValue(double v)
{
    // The height grows with the value from nothing to what the form needs; open, it is free.
    setMaximumHeight(v >= 1.0 ? QWIDGETSIZE_MAX : int(v * sizeHint().height()));
}

// The new comment field gives up the focus before this form opens and takes it for itself.
void AnswerForm::beforeOpening()
{
    if (provider_ && provider_->newCommentFocus()->hasFocus())
        provider_->newCommentFocus()->unfocus();
}

QCoro::Task<bool> AnswerForm::send(CommentsProvider* provider, QString text, bool containsSpoilers)
{
    // The holder shows a refused answer; the form has closed already.
    co_await provider->answer(std::move(text), commentId_, containsSpoilers);
    // Reached only when answer() did not throw. The value decides nothing here, since
    // CloseOn::send has already started the closing.
    co_return true;
}

// ---- EditCommentForm ----------------------------------------------------------------------------

EditCommentForm::EditCommentForm(CommentsProvider* provider, std::function<void()> close, qint64 id,
                                 bool containsSpoilers, const QString& text, std::optional<qint64> parentId,
                                 QWidget* parent)
    : CommentForm(provider, std::move(close), QStringLiteral("Изменение комментария..."), QStringLiteral("Изменить"),
                  kMaxLines, kOpenMs, CloseOn::success, parent),
      id_(id), parentId_(parentId)
{
    setObjectName(QStringLiteral("editCommentForm"));
    field()->setUnfocusOnTapOutside(true);
    // Filled before start(), so the length and the button are right from the first sync().
    field()->setPlainText(text);
    // The text shows from its first line.
    field()->moveCursor(QTextCursor::Start);
    sendRow()->spoiler()->setChecked(containsSpoilers);
    opacity_ = new QGraphicsOpacityEffect(this);
    // Unlike the answer form, this one has its full height from the start and only fades in.
    opacity_->setOpacity(0);
    setGraphicsEffect(opacity_);
    connect(opened(), &KitAnimationController::valueChanged, this, [this](double v) {
        opacity_->setOpacity(v);
        // Fully shown, the form paints directly (an effect at full opacity only costs), all of it
        // anew: the effect's picture never showed the field's text.
        const bool effect = v < 1.0;
        // Acts only when the value reaches or leaves 1, so the full repaint happens once per
        // opening instead of at each step; closing turns the effect back on for the fade out.
        if (effect != opacity_->isEnabled()) {
            opacity_->setEnabled(effect);
            if (!effect)
                comment_forms_detail::repaintAll(this);
        }
    });
    start();
}

// Passes on the holder's own result, which decides in submit() whether the form closes.
QCoro::Task<bool> EditCommentForm::send(CommentsProvider* provider, QString text, bool containsSpoilers)
{
    return provider->edit(std::move(text), parentId_, containsSpoilers, id_);
}
