#include "anime_description_page/providers/dubs_provider_scope.h"

#include "anime_description_page/providers/dubs_provider.h"

namespace dubs_provider_scope_detail {
const char* const kScopeName = "DubsProviderScope";
}

DubsProviderScope::DubsProviderScope(QObject* host) : QObject(host)
{
    setObjectName(QLatin1String(dubs_provider_scope_detail::kScopeName));
}

DubsProviderScope* DubsProviderScope::attach(QObject* host, DubsProvider* holder)
{
    Q_ASSERT(host);
    auto* scope = host->findChild<DubsProviderScope*>(QLatin1String(dubs_provider_scope_detail::kScopeName),
                                                      Qt::FindDirectChildrenOnly);
    if (!scope)
        scope = new DubsProviderScope(host);
    scope->holder_ = holder;
    return scope;
}

DubsProvider* DubsProviderScope::maybeOf(const QObject* element)
{
    for (const QObject* o = element; o; o = o->parent()) {
        auto* scope = o->findChild<DubsProviderScope*>(QLatin1String(dubs_provider_scope_detail::kScopeName),
                                                       Qt::FindDirectChildrenOnly);
        if (scope && scope->holder_)
            return scope->holder_;
    }
    return nullptr;
}

DubsProvider* DubsProviderScope::of(const QObject* element)
{
    DubsProvider* holder = maybeOf(element);
    Q_ASSERT_X(holder, "DubsProviderScope::of", "no DubsProviderScope above this element");
    return holder;
}
