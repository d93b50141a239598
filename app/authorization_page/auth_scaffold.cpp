/*
 * Gives the sign-in screens their frame, scrolling form, text fields and buttons. AuthScaffold
 * places its children by hand and paints the background that AuthScrollBody leaves visible. Text
 * moves in a loop between a field and its controller through AuthFieldBinding, and the loop ends
 * because the controller's side writes to the field only when the texts differ. AuthScrollBody
 * recomputes its height limit whenever the window or the form's needs change. mountAuthForm()
 * joins frame and form on a page.
 */
#include "authorization_page/auth_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "authorization_page/widgets/vk_sign_in_button.h"
#include "components/animation/kit_animation.h"
#include "components/icons/app_icons.h"
#include "components/text_field.h"
#include "components/window_resize_watcher.h"
#include "navigation/responsive_scaffold.h"
#include "utils/text_editing_controller.h"

// ---- AuthScaffold --------------------------------------------------------------------------------

AuthScaffold::AuthScaffold(QWidget* appBar, QWidget* body, QWidget* parent)
    : QWidget(parent), appBar_(appBar), body_(body)
{
    setObjectName(QStringLiteral("AuthScaffold"));
    if (body_) {
        // setParent() hides a widget, so it has to be shown again.
        body_->setParent(this);
        body_->show();
    }
    if (appBar_) {
        appBar_->setParent(this);
        appBar_->show();
        // Keeps the bar above the body in the stacking order.
        appBar_->raise();
    }
    layoutParts();
}

// There is no layout object, so this must run after each size change. In a 1000 x 600 frame with a
// 56 px bar, the bar spans all 1000 px and the body gets 700 x 544 at (150, 56). A frame lower
// than the bar gives the body height 0.
void AuthScaffold::layoutParts()
{
    int top = 0;
    if (appBar_) {
        const int h = appBar_->sizeHint().height();
        appBar_->setGeometry(0, 0, width(), h);
        top = h;
    }
    if (body_) {
        const int w = bodyWidth(width());
        body_->setGeometry((width() - w) / 2, top, w, std::max(0, height() - top));
    }
}

void AuthScaffold::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void AuthScaffold::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), MyTheme::current().backgroundColor);
}

// ---- AuthFieldBinding ----------------------------------------------------------------------------

AuthFieldBinding::AuthFieldBinding(AppTextField* field, int maxLength)
    : QObject(field), field_(field), maxLength_(maxLength)
{
    field->setMaxLength(maxLength);
    QLineEdit* edit = field->controller();
    // textEdited reports the user's edits only, so the setText() below does not bring this handler
    // back.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString& typed) {
        if (!field_)
            return;
        QLineEdit* e = field_->controller();
        const QString clean = filtered(typed, maxLength_);
        if (clean != typed) {
            // Keep the cursor where the user was typing, less the characters taken out before it.
            const int cursor = e->cursorPosition();
            // setText() moves the cursor to the end, so its place is worked out beforehand. For
            // "ab cd" with the cursor at 3, the part before it, "ab ", filters to 2 characters: 1
            // was removed and the cursor goes to 2.
            const int removedBefore = cursor - filtered(typed.left(cursor), maxLength_).size();
            e->setText(clean);
            e->setCursorPosition(std::clamp(cursor - removedBefore, 0, int(clean.size())));
        }
        // The field already holds this text, so the controller's textChanged finds nothing to
        // write back.
        if (controller_)
            controller_->setText(clean);
    });
}

// White space goes first and the cut comes after, so spaces do not use up the length: " ab c" with
// a limit of 3 gives "abc". A limit of 0 or less means no cut.
QString AuthFieldBinding::filtered(const QString& text, int maxLength)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out.append(c);
    return maxLength > 0 ? out.left(maxLength) : out;
}

void AuthFieldBinding::bind(TextEditingController* controller)
{
    // The old controller may live on until its deferred deletion and must not write into the field
    // any more.
    if (fromController_)
        disconnect(fromController_);
    controller_ = controller;
    // Binding to null leaves the field's text as it is; typed text is still filtered but goes to
    // no controller.
    if (!controller || !field_)
        return;
    QLineEdit* edit = field_->controller();
    // Setting equal text would still move the cursor. The controller's text is shown as it is,
    // without filtering.
    if (edit->text() != controller->text())
        edit->setText(controller->text());
    // `this` as context ends the connection with the binding; it also ends with the controller.
    fromController_ = connect(controller, &TextEditingController::textChanged, this, [this](const QString& text) {
        if (field_ && field_->controller()->text() != text)
            field_->controller()->setText(text);
    });
}

// ---- AuthTextLink --------------------------------------------------------------------------------

AuthTextLink::AuthTextLink(const QString& text, std::function<ThemeTextStyle()> style, std::function<void()> onPressed,
                           QWidget* parent)
    : QAbstractButton(parent), style_(std::move(style))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An empty function is not connected, since calling it would throw.
    if (onPressed)
        connect(this, &QAbstractButton::clicked, this, [onPressed] { onPressed(); });
}

// The style is asked for on each call, so the size follows the theme's font. Text 100 px wide
// gives 116; a font height of 20 gives the minimum of 36, and 30 gives 42.
QSize AuthTextLink::sizeHint() const
{
    const QFontMetrics fm(style_().font());
    return QSize(fm.horizontalAdvance(text()) + 2 * kPadding, std::max(36, fm.height() + 12));
}

void AuthTextLink::paintEvent(QPaintEvent*)
{
    const ThemeTextStyle style = style_();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = MyTheme::current().borderRadius;
    // Pressed wins over hover and focus and doubles the tint. Keyboard focus is tinted too, so the
    // link can be found with Tab.
    if (isDown() || hovered_ || hasFocus()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        p.fillPath(path, KitColors::withOpacity(style.color, isDown() ? 0.16 : 0.08));
    }
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(rect(), Qt::AlignCenter, text());
}

void AuthTextLink::enterEvent(QEnterEvent* event)
{
    // Painting reads this flag, so each change of it asks for a repaint.
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AuthTextLink::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- AuthScrollBody ------------------------------------------------------------------------------

AuthScrollBody::AuthScrollBody(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The content is stretched to the viewport, which lets a stretched item of the column take the
    // free height.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(24, 0, 24, 0);
    column_->setSpacing(0);
    setWidget(content_);
    content_->installEventFilter(this);
    // The limit depends on the window's height, which can change without an event on the content.
    new WindowResizeWatcher(this, [this] { updateHeight(); });
}

void AuthScrollBody::updateHeight()
{
    // At most the window's height less 100 (the logo on top takes what is free), yet never lower
    // than the form's parts need: then the column scrolls.
    const QWidget* w = window();
    // Without an enclosing window this widget is its own window, and its own height is used.
    const int windowHeight = w && w != this ? w->height() : height();
    const int least = column_->minimumSize().height();
    // With parts that need 500, a window of 800 gives 700. A window of 560 gives 500 and not 460,
    // and the column scrolls where the viewport is lower.
    const int limit = std::max(least, windowHeight - 100);
    // This runs on every layout request of the content, so an unchanged limit is not set again and
    // causes no further layout work.
    if (content_->maximumHeight() != limit)
        content_->setMaximumHeight(limit);
}

bool AuthScrollBody::eventFilter(QObject* watched, QEvent* event)
{
    // An error text under a field makes the form taller.
    if (watched == content_ && event->type() == QEvent::LayoutRequest)
        updateHeight();
    // QScrollArea filters its widget's events too, to keep the scroll bars right, so the call to
    // the base must stay.
    return QScrollArea::eventFilter(watched, event);
}

void AuthScrollBody::paintEvent(QPaintEvent*)
{
    // Transparent: the scaffold paints the background.
}

// ---- AuthSubmitButton ----------------------------------------------------------------------------

AuthSubmitButton::AuthSubmitButton(const QString& text, QWidget* parent) : AppLongButton(nullptr, {}, parent)
{
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(8, 0, 8, 0);
    // The spinner is placed in a slot of fixed size, so hiding it does not shift the label.
    auto* slot = new QWidget(content);
    slot->setFixedSize(24, 24);
    spinner_ = new AuthSpinner(MyTheme::current().titleTextStyle.color, 24, 3, slot);
    spinner_->setGeometry(0, 0, 24, 24);
    row->addWidget(slot, 0, Qt::AlignVCenter);
    auto* label = new QLabel(text, content);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label, 1);
    row->addSpacing(24); // keeps the label centred whether or not the spinner shows
    setChild(content);
    setMinimumWidth(1); // as wide as the window allows, never wider than the column
    setTextStyle(22, 700);
}

void AuthSubmitButton::changeEvent(QEvent* event)
{
    // The spinner keeps the colour it was given, so a new theme has to be passed on. The pointer
    // is checked because the event may come before the constructor has set it.
    if (event->type() == QEvent::PaletteChange && spinner_)
        spinner_->setColor(MyTheme::current().titleTextStyle.color);
    AppLongButton::changeEvent(event);
}

// ---- form fields and frame -----------------------------------------------------------------------

AuthFormField authEmailField()
{
    auto* field = new AppTextField;
    field->setObjectName(QStringLiteral("emailField"));
    field->setLabel(QStringLiteral("Эл.Почта"));
    field->setPrefixIcon(AppIcons::mail());
    // Hints only guide the input method; they do not check the text.
    field->controller()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // The binding is a child of the field and is deleted with it. The field itself has no parent
    // until the form places it.
    return {field, new AuthFieldBinding(field, 40)};
}

AuthFormField authPasswordField()
{
    auto* field = new AppTextField;
    field->setObjectName(QStringLiteral("passwordField"));
    field->setLabel(QStringLiteral("Пароль"));
    field->setPrefixIcon(AppIcons::lock());
    field->setObscureText(true);
    field->controller()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // The binding removes white space from passwords as well: "ab cd" reaches the controller as
    // "abcd".
    return {field, new AuthFieldBinding(field, 16)};
}

// `page` must not have a layout yet, as this installs one. The scaffold takes over `body`, and the
// layout keeps the scaffold at the page's size, which in turn triggers layoutParts().
AuthScaffold* mountAuthForm(QWidget* page, AuthScrollBody* body)
{
    auto* scaffold = new AuthScaffold(new AppAppBar(nullptr, nullptr), body, page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
    return scaffold;
}
