/*
 * Ties a DubsProvider to a host in the object tree: attach() stores it in a named scope object,
 * and maybeOf() and of() find it again from an element below.
 */
#include "anime_description_page/providers/dubs_provider_scope.h"

#include "anime_description_page/providers/dubs_provider.h"
#include "utils/object_scope.h"

namespace dubs_provider_scope_detail {
const char* const kScopeName = "DubsProviderScope";
}

DubsProviderScope::DubsProviderScope(QObject* host) : QObject(host)
{
    setObjectName(QLatin1String(dubs_provider_scope_detail::kScopeName));
}

DubsProviderScope* DubsProviderScope::attach(QObject* host, DubsProvider* holder)
{
    auto* scope = object_scope::findOrCreate<DubsProviderScope>(
        host, dubs_provider_scope_detail::kScopeName, [host] { return new DubsProviderScope(host); });
    // Runs for a found scope as well as a new one, so attaching again swaps the holder. The
    // QPointer doesn't own it and turns null once it is destroyed.
    scope->holder_ = holder;
    return scope;
}

DubsProvider* DubsProviderScope::maybeOf(const QObject* element)
{
    return object_scope::nearestHolder<DubsProviderScope>(element, dubs_provider_scope_detail::kScopeName);
}

DubsProvider* DubsProviderScope::of(const QObject* element)
{
    return object_scope::requiredHolder<DubsProviderScope>(
        element, dubs_provider_scope_detail::kScopeName, "DubsProviderScope::of",
        "no DubsProviderScope above this element");
}
