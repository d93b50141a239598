/*
 * Fetches the franchise, turns the answer into a graph, and derives the plane to show from that
 * graph and the legend choices. The toggles flip one choice and run buildPlane() on the kept
 * graph, so they send no request. disposed_ is shared state: once set, load() and the toggles
 * neither build nor notify.
 */
#include "anime_description_page/franchise/providers/franchise_provider.h"

#include <QPointer>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/services/anime_description_service.h"

FranchiseProvider::FranchiseProvider(qint64 id, QObject* parent)
    : ChangeNotifier(parent)
    , animeId(id)
    , service_(std::make_unique<AnimeDescriptionService>())
{
}

FranchiseProvider::~FranchiseProvider()
{
    dispose();
}

QCoro::Task<void> FranchiseProvider::load()
{
    if (loading_ || loaded_ || disposed_)
        co_return;
    // The coroutine can outlive this object, so after the await `self` is tested before the member
    // disposed_ is read.
    QPointer<FranchiseProvider> self(this);
    loading_ = true;
    notifyListeners();
    std::optional<FranchiseTree> tree = co_await service_->getFranchise<FranchiseTree>(animeId);
    // The page may have closed while the request ran.
    if (!self || disposed_)
        co_return;
    if (tree) {
        graph_ = buildFranchiseGraph(*tree, animeId);
        tree_ = std::move(tree);
        buildPlane();
    }
    loading_ = false;
    loaded_ = true;
    notifyListeners();
}

void FranchiseProvider::buildPlane()
{
    if (!graph_) {
        plane_.reset();
        return;
    }
    const QSet<qint64> visible = franchiseVisibleIds(*graph_, hidden_);
    QList<FranchisePlaneEdge> links;
    if (showLinks_) {
        for (const FranchisePlaneEdge& l : graph_->links) {
            if (!hidden_.contains(l.type))
                links.append(l);
        }
    }
    plane_ = std::make_shared<const FranchisePlaneLayout>(buildFranchisePlaneLayout(*graph_, links, visible));
}

void FranchiseProvider::toggleType(FranchiseRelationType type)
{
    if (disposed_)
        return;
    // remove() returns true when the type was hidden, so a hit means it is shown again.
    if (!hidden_.remove(type))
        hidden_.insert(type);
    buildPlane();
    notifyListeners();
}

void FranchiseProvider::toggleLinks()
{
    if (disposed_)
        return;
    showLinks_ = !showLinks_;
    buildPlane();
    notifyListeners();
}

AnimeProviderPtr FranchiseProvider::providerFor(const FranchiseNode& node)
{
    // Keyed by id: a later node with the same id gets the state made from the first record.
    auto it = cards_.find(node.id);
    if (it == cards_.end())
        it = cards_.insert(node.id, std::make_shared<AnimeProvider>(node.anime));
    return *it;
}

void FranchiseProvider::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    const QHash<qint64, AnimeProviderPtr> cards = std::exchange(cards_, {});
    // Taken by reference: a copy would raise each count to 2 and nothing would be disposed.
    for (const AnimeProviderPtr& p : cards) {
        // One reference here (the copy) and none in the cache: nobody else holds it.
        if (p.use_count() == 1)
            p->dispose();
    }
}
