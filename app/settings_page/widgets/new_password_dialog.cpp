/*
 * Shows a password form, a busy ring or a success view, as a ChangePasswordProvider dictates.
 * Typed text goes from each line edit into one of the provider's controllers; the provider's
 * changed signal leads to refresh(), which picks the page, copies the errors and arms or disarms
 * the button. The dialog is kept for reuse: it starts in a parking widget and returns there when
 * its host is hidden without an active route, so that deleting the host does not delete the
 * dialog.
 */
#include "settings_page/widgets/new_password_dialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "components/buttons/app_button.h"
#include "components/dialogs/dialogs.h"
#include "components/kit_circular_progress.h"
#include "components/kit_text.h"
#include "components/text_field.h"
#include "navigation/nav_route.h"
#include "settings_page/providers/change_password_provider.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "user_profile_page/profile_service.h"

namespace new_password_dialog_detail {

// Reads null before the first use and again after the widget is deleted; parkingLot() takes null
// as the sign to make one.
QPointer<QWidget>& parking()
{
    static QPointer<QWidget> widget;
    return widget;
}

void deleteParking()
{
    delete parking().data();
}

const QColor kSuccessGreen(0x43, 0xA0, 0x47);

} // namespace new_password_dialog_detail

QWidget* NewPasswordDialog::parkingLot()
{
    auto& lot = new_password_dialog_detail::parking();
    if (!lot) {
        lot = new QWidget;
        lot->setObjectName(QStringLiteral("NewPasswordDialogParking"));
        // The lot has no parent, so this routine deletes it when the application object is
        // destroyed, together with a dialog parked in it.
        qAddPostRoutine(new_password_dialog_detail::deleteParking);
    }
    return lot;
}

NewPasswordDialog::NewPasswordDialog(QWidget* parent) : KitDialog(parent), provider_(new ChangePasswordProvider(nullptr, nullptr, this))
{
    setObjectName(QStringLiteral("NewPasswordDialog"));
    setInsets(QMargins(20, 30, 20, 30));
    setMaxCardWidth(kMaxWidth);
    // The height may shrink to 0 and is capped by the window: at 400 pixels the cap is min(425,
    // 340) = 340, and from 485 upwards it stays at 425.
    setHeightBounds([](const QSize& window) { return std::pair<int, int>(0, std::min(kMaxHeight, window.height() - 60)); });
    const MyTheme& theme = MyTheme::current();
    card()->setRadius(theme.borderRadius);

    auto* closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(0, 4, 4, 0);
    closeRow->addStretch(1);
    closeRow->addWidget(makeCloseButton());
    body()->addLayout(closeRow);

    // Pages are found by index, so the order of adding matters: form 0, ring 1, success 2, as
    // refresh() and stage() expect.
    stack_ = new QStackedWidget;
    body()->addWidget(stack_);

    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 0, 20, 16);
    column->setSpacing(8);
    title_ = new KitText(QStringLiteral("Смена пароля"), theme.titleTextStyle.withSize(22));
    column->addWidget(title_);
    auto makeField = [](const QString& label) {
        auto* field = new AppTextField;
        field->setLabel(label);
        field->setPrefixIcon(AppIcons::lock());
        field->setObscureText(true);
        field->setMaxLength(ChangePasswordProvider::kMaxLength);
        return field;
    };
    old_ = makeField(QStringLiteral("Старый пароль"));
    new_ = makeField(QStringLiteral("Новый пароль"));
    repeat_ = makeField(QStringLiteral("Повтор пароля"));
    column->addWidget(old_);
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPal = divider->palette();
    dividerPal.setColor(QPalette::Window, theme.outlineColor);
    divider->setPalette(dividerPal);
    column->addWidget(divider);
    column->addWidget(new_);
    column->addWidget(repeat_);
    serverError_ = new QLabel;
    // The message comes from outside the form, so it is shown literally and angle brackets in it
    // are not read as markup.
    serverError_->setTextFormat(Qt::PlainText);
    QPalette errorPal = serverError_->palette();
    errorPal.setColor(QPalette::WindowText, QColor(0xE5, 0x39, 0x35));
    serverError_->setPalette(errorPal);
    column->addWidget(serverError_);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    auto* label = new QLabel(QStringLiteral("Изменить"));
    label->setContentsMargins(10, 4, 10, 4);
    button_ = new AppButton(label);
    buttonRow->addWidget(button_);
    column->addLayout(buttonRow);
    stack_->addWidget(form);

    auto* ringPage = new QWidget;
    auto* ringLayout = new QVBoxLayout(ringPage);
    ringLayout->addWidget(new KitCircularProgress(36), 0, Qt::AlignCenter);
    stack_->addWidget(ringPage);

    auto* done = new QWidget;
    auto* doneLayout = new QVBoxLayout(done);
    doneLayout->setContentsMargins(20, 10, 20, 30);
    auto* mark = new QLabel;
    mark->setObjectName(QStringLiteral("passwordChangedMark"));
    mark->setPixmap(AppIcons::pixmap(AppIcons::material(QStringLiteral("check")), 120, new_password_dialog_detail::kSuccessGreen,
                                     devicePixelRatioF()));
    mark->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal; the tap is caught in eventFilter().
    mark->installEventFilter(this);
    successMark_ = mark;
    doneLayout->addWidget(mark, 0, Qt::AlignCenter);
    doneText_ = new KitText(QStringLiteral("Пароль изменён"), theme.titleTextStyle.withSize(20));
    doneLayout->addWidget(doneText_, 0, Qt::AlignCenter);
    stack_->addWidget(done);

    // The index chooses the provider's controller and the field's rules: 0 old, 1 new, 2 repeat.
    bindField(old_, 0);
    bindField(new_, 1);
    bindField(repeat_, 2);
    connect(provider_, &ChangeNotifier::changed, this, &NewPasswordDialog::refresh);
    refresh();
}

NewPasswordDialog::~NewPasswordDialog() = default;

// Ties a line edit and its controller together in both directions, so that typing reaches the
// provider and clearFields() can reach the screen.
void NewPasswordDialog::bindField(AppTextField* field, int which)
{
    TextEditingController* controller = which == 0 ? provider_->oldController()
                                         : which == 1 ? provider_->newController()
                                                      : provider_->repeatController();
    QLineEdit* edit = field->controller();
    connect(edit, &QLineEdit::textEdited, this, [edit, controller, which](const QString& typed) {
        QString text = typed;
        // The new and the repeat field refuse spaces.
        if (which != 0 && text.contains(QLatin1Char(' '))) {
            // A pasted "ab cd" becomes "abcd". setText() does not emit textEdited, so this handler
            // is not entered again.
            text.remove(QLatin1Char(' '));
            edit->setText(text);
        }
        controller->setText(text);
    });
    // While the user types, the controller sends back the text the edit already holds. The
    // comparison skips that echo, since setText() would throw the cursor to the end.
    connect(controller, &TextEditingController::textChanged, edit, [edit](const QString& text) {
        if (edit->text() != text)
            edit->setText(text);
    });
    edit->installEventFilter(this);
    QPointer<NewPasswordDialog> self(this);
    field->setOnSubmitted([self, which](const QString&) {
        if (!self)
            return;
        ChangePasswordProvider* p = self->provider_;
        if (which == 0) {
            p->validateOldLength();
            // Moving the focus also raises FocusOut on the old field, so eventFilter() repeats the
            // length check.
            self->new_->controller()->setFocus();
        } else if (which == 1) {
            p->validateNewLength();
            self->repeat_->controller()->setFocus();
        } else {
            // The check runs before canChange() is asked, so its outcome can count in the answer.
            p->validateRepeat();
            if (p->canChange())
                spawn(p->changePassword());
        }
    });
}

int NewPasswordDialog::stage() const
{
    return stack_->currentIndex();
}

void NewPasswordDialog::refresh()
{
    // Busy is tested before changed, so a running request shows the ring even if an earlier
    // success is still recorded.
    stack_->setCurrentIndex(provider_->isBusy() ? 1 : provider_->isChanged() ? 2 : 0);
    old_->setErrorText(provider_->oldError());
    new_->setErrorText(provider_->newError());
    repeat_->setErrorText(provider_->repeatError());
    serverError_->setText(provider_->serverError().value_or(QString()));
    serverError_->setVisible(provider_->serverError().has_value());
    // The handler is present only while a change can be sent; otherwise it is replaced by an empty
    // function. It is set anew on each refresh.
    if (provider_->canChange()) {
        QPointer<ChangePasswordProvider> provider = provider_;
        button_->setOnPressed([provider] {
            if (provider)
                spawn(provider->changePassword());
        });
    } else {
        button_->setOnPressed({});
    }
}

bool NewPasswordDialog::event(QEvent* event)
{
    // Moves the event filter along with the dialog, so that eventFilter() hears when the current
    // host is hidden. The parking lot is recorded but not filtered, since a parked dialog has
    // nowhere to return to.
    if (event->type() == QEvent::ParentChange) {
        QWidget* p = parentWidget();
        if (p != watchedParent_) {
            if (watchedParent_)
                watchedParent_->removeEventFilter(this);
            watchedParent_ = p;
            if (p && p != new_password_dialog_detail::parking())
                p->installEventFilter(this);
        }
    }
    return KitDialog::event(event);
}

bool NewPasswordDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedParent_ && event->type() == QEvent::Hide) {
        // While the host's route is active, a passing hide leaves the dialog in place. With no
        // route, or an inactive one, it moves out before the host can take it along in its
        // deletion.
        NavRoute* route = NavRoute::of(this);
        if (!route || !route->isActive())
            park();
    }
    if (successMark_ && watched == successMark_ && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            closeDialog();
        // Releases of other buttons are swallowed too, but only the left one closes the dialog.
        return true;
    }
    // A field that loses the focus checks its text.
    if (event->type() == QEvent::FocusOut && old_ && new_ && repeat_) {
        // The filter sits on the inner line edit, hence the comparison with controller() and not
        // with the field. The event still goes on to the base class below.
        if (watched == old_->controller())
            provider_->validateOldLength();
        else if (watched == new_->controller())
            provider_->validateNewLength();
        else if (watched == repeat_->controller())
            provider_->validateRepeat();
    }
    return KitDialog::eventFilter(watched, event);
}

void NewPasswordDialog::hideEvent(QHideEvent* event)
{
    // The passwords do not outlive an opening.
    provider_->clearFields();
    KitDialog::hideEvent(event);
}

// title_ is null until the constructor reaches it, so a palette change before that goes straight
// to the base class.
void NewPasswordDialog::changeEvent(QEvent* event)
{
    // The dialog outlives theme changes: its texts follow the theme.
    if (event->type() == QEvent::PaletteChange && title_) {
        const MyTheme& theme = MyTheme::current();
        title_->setStyle(theme.titleTextStyle.withSize(22));
        doneText_->setStyle(theme.titleTextStyle.withSize(20));
        card()->setRadius(theme.borderRadius);
    }
    KitDialog::changeEvent(event);
}

// Clears the fields itself because a dialog that is already hidden gets no further hideEvent().
// The old host's filter is removed first; setParent() then raises ParentChange, and event()
// records the lot as the new parent.
void NewPasswordDialog::park()
{
    if (watchedParent_)
        watchedParent_->removeEventFilter(this);
    watchedParent_ = nullptr;
    provider_->clearFields();
    setParent(parkingLot());
    hide();
}

// The first call builds the dialog in the parking lot and later calls return the same one. Should
// it be deleted in between, the QPointer reads null and the next call builds another.
NewPasswordDialog* Dialogs::changePasswordDialog()
{
    static QPointer<NewPasswordDialog> dialog;
    if (!dialog)
        dialog = new NewPasswordDialog(NewPasswordDialog::parkingLot());
    return dialog;
}
