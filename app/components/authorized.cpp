/*
 * Holds one child widget built by a factory and swaps it when the session's signed-in state or,
 * with a builder, the user record changes. SessionState's signal leads to refresh(), which reads
 * the session through the replaceable source and compares it with what is shown.
 */
#include "components/authorized.h"

#include <QVBoxLayout>

#include "utils/account/session_state.h"

namespace authorized_detail {
std::function<Authorized::Session()>& source()
{
    static std::function<Authorized::Session()> s;
    return s;
}
} // namespace authorized_detail

Authorized::Session Authorized::session()
{
    if (const auto& s = authorized_detail::source())
        return s();
    return Session{SessionState::user(), false};
}

void Authorized::setSessionSource(std::function<Session()> source)
{
    authorized_detail::source() = std::move(source);
}

Authorized::Authorized(Factory child, Factory unauthorized, Builder builder, QWidget* parent)
    : QWidget(parent), child_(std::move(child)), unauthorized_(std::move(unauthorized)), builder_(std::move(builder))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A source installed later takes effect at the next notification or refresh() call.
    connect(&SessionState::instance(), &ChangeNotifier::changed, this, &Authorized::refresh);
    refresh();
}

void Authorized::refresh()
{
    const Session s = session();
    const bool in = s.signedIn();
    // Content built from the user is rebuilt whenever the user's record changes (a new avatar or
    // nickname of the same account included); the fixed contents only when the state flips.
    const std::optional<User> user = in && builder_ ? s.user : std::nullopt;
    // shown_ is empty until the first refresh, so that one always builds. It is then recorded
    // before the factories run, so a nested refresh of an unchanged session stops here.
    if (shown_ && *shown_ == in && shownUser_ == user)
        return;
    shown_ = in;
    signedIn_ = in;
    shownUser_ = user;
    if (current_) {
        layout()->removeWidget(current_);
        // Deletion is deferred because the refresh may come from a handler inside this content;
        // hiding it keeps it from showing beside its replacement meanwhile.
        current_->deleteLater();
        current_->hide();
    }
    QWidget* next = nullptr;
    if (in)
        next = builder_ ? builder_(*s.user) : (child_ ? child_() : nullptr);
    else
        next = unauthorized_ ? unauthorized_() : nullptr;
    current_ = next;
    if (next) {
        layout()->addWidget(next);
        next->show();
    }
    updateGeometry();
}
