#pragma once
// Attaching and finding a "…Scope": a named QObject child of a host that makes one holder (a state
// object of the page) available to every object below the host. A scope class keeps its own holder
// (read through `holder()`) and its private constructor; these helpers share the finding.
#include <QLatin1String>
#include <QObject>
#include <QtGlobal>

#include <utility>

namespace object_scope {

// The scope named `name` among the direct children of `host`, or the one `make()` creates there.
template <typename Scope, typename Make>
Scope* findOrCreate(QObject* host, const char* name, Make&& make)
{
    Q_ASSERT(host);
    auto* scope = host->findChild<Scope*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (!scope)
        scope = std::forward<Make>(make)();
    return scope;
}

// The holder of the nearest scope named `name` that holds one, walking from `element` up its parent
// chain; null when there is none.
template <typename Scope>
auto nearestHolder(const QObject* element, const char* name) -> decltype(std::declval<const Scope&>().holder())
{
    for (const QObject* o = element; o; o = o->parent()) {
        auto* scope = o->findChild<Scope*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
        if (scope && scope->holder())
            return scope->holder();
    }
    return nullptr;
}

// As nearestHolder, for callers that require a scope: a missing one is a programming error, asserted
// with `where` and `what` (null in release builds).
template <typename Scope>
auto requiredHolder(const QObject* element, const char* name, [[maybe_unused]] const char* where,
                    [[maybe_unused]] const char* what) -> decltype(std::declval<const Scope&>().holder())
{
    auto holder = nearestHolder<Scope>(element, name);
    Q_ASSERT_X(holder, where, what);
    return holder;
}

} // namespace object_scope
