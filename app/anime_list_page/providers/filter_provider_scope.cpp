/*
 * Stores a scope as a named direct child of its host and finds it again by that name. attach keeps
 * one scope per host, and maybeOf climbs the parent chain, looking at the direct children of each
 * object on the way.
 */
#include "anime_list_page/providers/filter_provider_scope.h"

namespace filter_provider_scope_detail {
constexpr const char* kScopeName = "velmora_filter_provider_scope";
} // namespace filter_provider_scope_detail

FilterProviderScope::FilterProviderScope(QObject* host) : QObject(host)
{
    setObjectName(QLatin1String(filter_provider_scope_detail::kScopeName));
}

FilterProviderScope* FilterProviderScope::attach(QObject* host, FilterProvider* holder)
{
    Q_ASSERT(host);
    // Direct children only: a deeper search could return the scope of another host nested below
    // this one.
    auto* scope = host->findChild<FilterProviderScope*>(QLatin1String(filter_provider_scope_detail::kScopeName),
                                                        Qt::FindDirectChildrenOnly);
    if (!scope)
        scope = new FilterProviderScope(host);
    scope->setHolder(holder);
    return scope;
}

FilterProvider* FilterProviderScope::maybeOf(const QObject* element)
{
    for (const QObject* o = element; o; o = o->parent()) {
        auto* scope = o->findChild<FilterProviderScope*>(QLatin1String(filter_provider_scope_detail::kScopeName),
                                                         Qt::FindDirectChildrenOnly);
        // A scope whose holder is null or already destroyed is passed over, and the search goes on
        // further up.
        if (scope && scope->holder_)
            return scope->holder_;
    }
    return nullptr;
}

void FilterProviderScope::setHolder(FilterProvider* holder)
{
    if (holder_ == holder)
        return;
    holder_ = holder;
    emit holderChanged();
}
