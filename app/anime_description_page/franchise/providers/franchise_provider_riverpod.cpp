/*
 * Hangs a named child object on a host and finds it again by climbing the parents of an element.
 * attach() looks for that child first and then re-points it, so a host keeps a single scope and
 * setHolder() alone changes holder_. maybeOf() searches direct children level by level, so the
 * nearest scope with a live holder wins.
 */
#include "anime_description_page/franchise/providers/franchise_provider_riverpod.h"

#include "anime_description_page/franchise/providers/franchise_provider.h"

namespace franchise_provider_riverpod_detail {
constexpr const char* kScopeName = "FranchiseProviderRiverpod";
} // namespace franchise_provider_riverpod_detail

FranchiseProviderRiverpod::FranchiseProviderRiverpod(QObject* host) : QObject(host)
{
    setObjectName(QLatin1String(franchise_provider_riverpod_detail::kScopeName));
}

FranchiseProviderRiverpod* FranchiseProviderRiverpod::attach(QObject* host, FranchiseProvider* holder)
{
    Q_ASSERT(host);
    auto* scope = host->findChild<FranchiseProviderRiverpod*>(
        QLatin1String(franchise_provider_riverpod_detail::kScopeName), Qt::FindDirectChildrenOnly);
    if (!scope)
        scope = new FranchiseProviderRiverpod(host);
    scope->setHolder(holder);
    return scope;
}

FranchiseProvider* FranchiseProviderRiverpod::maybeOf(const QObject* element)
{
    for (const QObject* o = element; o; o = o->parent()) {
        auto* scope = o->findChild<FranchiseProviderRiverpod*>(
            QLatin1String(franchise_provider_riverpod_detail::kScopeName), Qt::FindDirectChildrenOnly);
        // A scope whose holder is null or destroyed is passed over, and the climb goes on.
        if (scope && scope->holder_)
            return scope->holder_;
    }
    return nullptr;
}

FranchiseProvider* FranchiseProviderRiverpod::of(const QObject* element)
{
    FranchiseProvider* holder = maybeOf(element);
    // Without asserts compiled in, null is returned.
    Q_ASSERT_X(holder, "FranchiseProviderRiverpod::of", "no FranchiseProviderRiverpod above this element");
    return holder;
}

void FranchiseProviderRiverpod::setHolder(FranchiseProvider* holder)
{
    if (holder_ == holder)
        return;
    holder_ = holder;
    emit holderChanged();
}
