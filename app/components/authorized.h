#pragma once
// Authorized: switches part of a screen between signed-in and signed-out content. Signed in means
// a user is present and no log-out is running: then `builder` applied to the user (when given),
// else `child`, else nothing; signed out: `unauthorized`, else nothing. It rebuilds whenever the
// session notifies.
//
// The session is read through one small function (session()): the session holder (AuthProvider)
// installs itself as its source; without one, the user is SessionState's (the preference store's
// stored user). Change notifications arrive through SessionState, which the session notifies on
// every change.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "utils/account/user.h"

class Authorized : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(const User& user)>;
    using Factory = std::function<QWidget*()>;

    struct Session {
        std::optional<User> user;
        bool isLoggingOut = false;
        bool signedIn() const { return user.has_value() && !isLoggingOut; }
    };
    // The session as Authorized sees it.
    static Session session();
    // Replaces how the session is read (the session holder installs itself; tests).
    static void setSessionSource(std::function<Session()> source);

    // `child` and `unauthorized` are factories (a subtree is built for the state it shows).
    Authorized(Factory child, Factory unauthorized, Builder builder = {}, QWidget* parent = nullptr);

    // The content shown now (null for the empty box).
    QWidget* current() const { return current_; }
    bool showsSignedIn() const { return signedIn_; }
    // Re-reads the session and rebuilds when it changed.
    void refresh();

private:
    Factory child_;
    Factory unauthorized_;
    Builder builder_;
    QPointer<QWidget> current_;
    std::optional<bool> shown_;
    bool signedIn_ = false;
    std::optional<User> shownUser_;
};
