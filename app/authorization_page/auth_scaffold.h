#pragma once
// AuthScaffold: the narrow frame of the sign-in hub, the login page and the registration page: an
// optional app bar on top and the body under it, centred horizontally and at most 700 logical
// pixels wide (the full width in narrower windows), on the theme's background colour.
//
// Two small pieces the sign-in screens share live here too:
//  - AuthFieldBinding binds an AppTextField both ways to a holder's TextEditingController: the
//    field shows the controller's text; typed text reaches the controller with spaces removed and
//    cut to the field's length. bind() moves the field to a new holder's controller (the holder is
//    replaced after every session change) without recreating the field, so it keeps its focus.
//  - AuthScrollBody: the scrolling column of the login and registration forms: 24 px of space on
//    each side, at least as tall as the window less 100 px (the logo on top takes what is free).
//  - AuthTextLink: a flat text button (links such as "Забыли пароль?") with a rounded press area.
#include <QAbstractButton>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>

#include "utils/my_theme.h"
#include "utils/text_editing_controller.h"

class AppTextField;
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
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateHeight();
    QWidget* content_;
    QVBoxLayout* column_;
    QPointer<QWidget> watchedWindow_;
};
