#pragma once
// AuthScaffold: the narrow frame of the sign-in hub, the login page and the registration page: an
// optional app bar on top and the body under it, centred horizontally and at most 700 logical
// pixels wide (the full width in narrower windows), on the theme's background colour.
//
// Small pieces the sign-in screens share live here too:
//  - AuthFieldBinding binds an AppTextField both ways to a holder's TextEditingController: the
//    field shows the controller's text; typed text reaches the controller with spaces removed and
//    cut to the field's length. bind() moves the field to a new holder's controller (the holder is
//    replaced after every session change) without recreating the field, so it keeps its focus.
//  - AuthScrollBody: the scrolling column of the login and registration forms: 24 px of space on
//    each side, as tall as the window less 100 px (the logo on top takes what is free), taller
//    (and scrolling) only when the form's parts need more.
//  - AuthTextLink: a flat text button (links such as "Забыли пароль?") with a rounded press area.
//  - AuthSubmitButton: the long submit button of the login and registration forms.
//  - authEmailField / authPasswordField / mountAuthForm: the fields both forms share and the frame
//    they are shown in.
//  - replaceAuthHolder: gives a page a fresh sign-in holder of its own after a session change.
#include <QAbstractButton>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>

#include "components/buttons/app_long_button.h"
#include "home_page/providers/auth_provider.h"
#include "utils/my_theme.h"
#include "provider_container.h"
#include "utils/text_editing_controller.h"

class AppTextField;
class AuthScrollBody;
class AuthSpinner;
class QVBoxLayout;

class AuthScaffold : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxBodyWidth = 700;

    // Takes both; `appBar` may be null.
    AuthScaffold(QWidget* appBar, QWidget* body, QWidget* parent = nullptr);

    QWidget* appBar() const { return appBar_; }
    QWidget* body() const { return body_; }
    // Width of the body in a frame `width` wide.
    static int bodyWidth(int width) { return std::min(width, kMaxBodyWidth); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutParts();
    QPointer<QWidget> appBar_;
    QPointer<QWidget> body_;
};

class AuthFieldBinding : public QObject {
    Q_OBJECT
public:
    AuthFieldBinding(AppTextField* field, int maxLength);
    void bind(TextEditingController* controller);
    TextEditingController* controller() const { return controller_; }
    // `text` without white space, at most `maxLength` long.
    static QString filtered(const QString& text, int maxLength);

private:
    QPointer<AppTextField> field_;
    QPointer<TextEditingController> controller_;
    QMetaObject::Connection fromController_;
    int maxLength_;
};

class AuthTextLink : public QAbstractButton {
    Q_OBJECT
public:
    // Space between the text and the edge of the press area, left and right.
    static constexpr int kPadding = 8;

    AuthTextLink(const QString& text, std::function<ThemeTextStyle()> style, std::function<void()> onPressed,
                 QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<ThemeTextStyle()> style_;
    bool hovered_ = false;
};

class AuthScrollBody : public QScrollArea {
    Q_OBJECT
public:
    explicit AuthScrollBody(QWidget* parent = nullptr);
    // The column the form's parts go into.
    QVBoxLayout* column() const { return column_; }
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateHeight();
    QWidget* content_;
    QVBoxLayout* column_;
};

// The long submit button of the login and registration forms ("Войти", "Регистрация"): text size
// 22 at weight 700, a 24-pixel slot on the left for the spinner shown while the request runs, the
// label centred (as much space on the right as the slot takes), as wide as the window allows but
// never wider than the column. The spinner starts visible; the page shows it while it loads.
class AuthSubmitButton : public AppLongButton {
    Q_OBJECT
public:
    explicit AuthSubmitButton(const QString& text, QWidget* parent = nullptr);
    AuthSpinner* spinner() const { return spinner_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    AuthSpinner* spinner_ = nullptr;
};

// A form field with the binding that connects it to a holder's controller.
struct AuthFormField {
    AppTextField* field = nullptr;
    AuthFieldBinding* binding = nullptr;
};
// "Эл.Почта" (object name "emailField"): the mail icon, e-mail input hints, at most 40 characters.
AuthFormField authEmailField();
// "Пароль" (object name "passwordField"): the lock icon, obscured, hidden sensitive input, at most
// 16 characters.
AuthFormField authPasswordField();

// Fills `page` with an AuthScaffold showing the app bar with the shared back control over the form
// `body`.
AuthScaffold* mountAuthForm(QWidget* page, AuthScrollBody* body);

// Replaces `holder`, the sign-in holder a page owns, with a fresh one made by `make(session)`: the
// old one stops talking to `page` and is deleted later; the new one calls `onChanged` on `page`
// whenever it notifies. Without a session holder nothing changes and the result is false.
template <typename Page, typename Holder, typename Make>
bool replaceAuthHolder(Page* page, QPointer<Holder>& holder, Make make, void (Page::*onChanged)())
{
    AuthProvider* auth = providers().authProvider();
    if (!auth)
        return false;
    if (holder) {
        holder->disconnect(page);
        holder->deleteLater();
    }
    holder = make(*auth);
    QObject::connect(holder.data(), &ChangeNotifier::changed, page, onChanged);
    return true;
}

// Runs `onSession` on `page` now and whenever the session notifies.
template <typename Page>
void followAuthSession(Page* page, void (Page::*onSession)())
{
    if (AuthProvider* auth = providers().authProvider())
        QObject::connect(auth, &ChangeNotifier::changed, page, onSession);
    (page->*onSession)();
}
