/*
 * Shows a password reset form and keeps it alive between openings. The constructor builds the rows
 * and ties refresh() to the provider's change signal, so the provider's state reaches the widgets
 * through that one method. The dialog starts as a child of a hidden parking widget; when it gets
 * another parent, event() starts watching that parent, and eventFilter() calls park() to bring the
 * dialog back once its route has ended. The parking widget is deleted at application shutdown, and
 * a dialog parked there goes with it.
 */
#include "authorization_page/reset_password_dialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "authorization_page/auth_scaffold.h"
#include "authorization_page/providers/reset_password_provider.h"
#include "components/buttons/app_button.h"
#include "components/dialogs/dialogs.h"
#include "components/kit_linear_progress.h"
#include "components/kit_text.h"
#include "components/text_field.h"
#include "navigation/nav_route.h"
#include "utils/async.h"
#include "utils/my_theme.h"

namespace reset_password_dialog_detail {
// Holds the one parking widget. The QPointer reads null before the first use and again after the
// widget is deleted.
QPointer<QWidget>& parking()
{
    static QPointer<QWidget> widget;
    return widget;
}
void deleteParking()
{
    delete parking().data();
}
} // namespace reset_password_dialog_detail

QWidget* ResetPasswordDialog::parkingLot()
{
    auto& lot = reset_password_dialog_detail::parking();
    if (!lot) {
        lot = new QWidget;
        lot->setObjectName(QStringLiteral("ResetPasswordDialogParking"));
        // Widgets must not outlive the application object, so the lot is deleted by a Qt post
        // routine and not by static destruction, which would come after main() has returned.
        qAddPostRoutine(reset_password_dialog_detail::deleteParking);
    }
    return lot;
}

ResetPasswordDialog::ResetPasswordDialog(QWidget* parent)
    : KitDialog(parent), provider_(new ResetPasswordProvider(this))
{
    setObjectName(QStringLiteral("ResetPasswordDialog"));
    setInsets(QMargins(20, 30, 20, 30));
    setMaxCardWidth(kMaxWidth);
    card()->setRadius(MyTheme::current().borderRadius);

    // A 16 px strip with the progress bar while a request runs.
    auto* strip = new QWidget;
    strip->setFixedHeight(16);
    auto* stripLayout = new QVBoxLayout(strip);
    // Margins of 6 above and 6 below leave 4 of the 16 px for the bar. The strip's height is
    // fixed, so showing or hiding progress_ does not move the rows under it.
    stripLayout->setContentsMargins(12, 6, 12, 6);
    progress_ = new KitLinearProgress(strip);
    stripLayout->addWidget(progress_);
    body()->addWidget(strip);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(20, 0, 8, 0);
    title_ = new KitText(QStringLiteral("Восстановление пароля"), MyTheme::current().titleTextStyle.withSize(22));
    titleRow->addWidget(title_, 1, Qt::AlignVCenter);
    titleRow->addWidget(makeCloseButton(), 0, Qt::AlignVCenter);
    body()->addLayout(titleRow);

    auto* fieldBox = new QVBoxLayout;
    fieldBox->setContentsMargins(20, 12, 20, 8);
    field_ = new AppTextField;
    field_->setLabel(QStringLiteral("Эл.Почта"));
    field_->setPrefixIcon(AppIcons::alternateEmail());
    field_->controller()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    binding_ = new AuthFieldBinding(field_, 40);
    // The binding gets the address of a provider member and is bound just once. That holds because
    // provider_ is created with the dialog and never replaced.
    binding_->bind(&provider_->emailController);
    fieldBox->addWidget(field_);
    body()->addLayout(fieldBox);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(20, 4, 16, 16);
    buttonRow->addStretch(1);
    auto* label = new QLabel(QStringLiteral("Восстановить"));
    label->setContentsMargins(10, 4, 10, 4);
    button_ = new AppButton(label);
    buttonRow->addWidget(button_);
    body()->addLayout(buttonRow);

    connect(provider_, &ChangeNotifier::changed, this, &ResetPasswordDialog::refresh);
    refresh();
}

ResetPasswordDialog::~ResetPasswordDialog() = default;

void ResetPasswordDialog::refresh()
{
    progress_->setVisible(provider_->isLoading);
    field_->setErrorText(provider_->emailError);
    if (provider_->canReset()) {
        QPointer<ResetPasswordProvider> provider = provider_;
        // The handler holds a QPointer, so a press that comes after the provider is gone does
        // nothing.
        button_->setOnPressed([provider] {
            if (provider)
                spawn(provider->resetPassword());
        });
    } else {
        button_->setOnPressed({});
    }
}

// Reads again the two theme values the constructor used: the title style and the card radius.
void ResetPasswordDialog::applyTheme()
{
    title_->setStyle(MyTheme::current().titleTextStyle.withSize(22));
    card()->setRadius(MyTheme::current().borderRadius);
}

bool ResetPasswordDialog::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        QWidget* p = parentWidget();
        if (p != watchedParent_) {
            if (watchedParent_)
                watchedParent_->removeEventFilter(this);
            watchedParent_ = p;
            // The parking lot is not watched, since a dialog already there has nowhere to step out
            // to. parking() is read directly because parkingLot() would create the widget just for
            // this comparison.
            if (p && p != reset_password_dialog_detail::parking())
                p->installEventFilter(this);
        }
    }
    return KitDialog::event(event);
}

bool ResetPasswordDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The route's layer is hidden when the route is released (and while a page covers it): once
    // the route has left its navigator, step out of the layer before it is deleted.
    if (watched == watchedParent_ && event->type() == QEvent::Hide) {
        // A layer hidden under another page still has an active route, so the dialog stays in it.
        // Finding no route at all counts as ended.
        NavRoute* route = NavRoute::of(this);
        if (!route || !route->isActive())
            park();
    }
    return KitDialog::eventFilter(watched, event);
}

void ResetPasswordDialog::park()
{
    if (watchedParent_)
        watchedParent_->removeEventFilter(this);
    // Cleared before setParent(), whose ParentChange event runs event() and records the lot as the
    // new parent.
    watchedParent_ = nullptr;
    setParent(parkingLot());
    hide();
}

void ResetPasswordDialog::changeEvent(QEvent* event)
{
    // title_ is null until the constructor has built the title row; an earlier palette change goes
    // to the base class alone.
    if (event->type() == QEvent::PaletteChange && title_)
        applyTheme();
    KitDialog::changeEvent(event);
}

ResetPasswordDialog* Dialogs::resetPasswordDialog()
{
    // If the dialog was destroyed together with a parent, the pointer reads null and the next call
    // builds a new one with a new provider.
    static QPointer<ResetPasswordDialog> dialog;
    if (!dialog)
        dialog = new ResetPasswordDialog(ResetPasswordDialog::parkingLot());
    return dialog;
}
