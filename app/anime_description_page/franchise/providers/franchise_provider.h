#pragma once
// The franchise state of one title page: loads the title's franchise once, builds its graph and
// plane layout, keeps the user's legend choices (hidden relation kinds, the extra-links switch)
// for as long as the page lives, and caches one title state per franchise title for the cards.
//
// Idle → loading (first load) → loaded, with or without data; it never reloads. A failed or
// refused request and an unreadable answer both end loaded without data, without a retry and
// without a message. Disposed (the page closed) while the request runs: the answer is dropped,
// nothing notifies and nothing is built. Every legend change builds a new plane object, which the
// graph view takes as a new layout.
//
// The cached title states are shared: a title page opened from the graph holds the same state, so
// dispose() disposes only the states nobody else holds and merely lets go of the others.
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <memory>
#include <optional>

#include "anime_description_page/franchise/layout/franchise_plane_layout.h"
#include "anime_description_page/franchise/models/franchise_graph.h"
#include "anime_description_page/franchise/models/franchise_tree.h"
#include "anime_description_page/models/anime.h"
#include "utils/change_notifier.h"

class AnimeDescriptionService;

class FranchiseProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit FranchiseProvider(qint64 animeId, QObject* parent = nullptr);
    ~FranchiseProvider() override;

    const qint64 animeId;

    bool loading() const { return loading_; }
    bool loaded() const { return loaded_; }
    const std::optional<FranchiseTree>& tree() const { return tree_; }
    const FranchiseGraph* graph() const { return graph_ ? &*graph_ : nullptr; }
    std::shared_ptr<const FranchisePlaneLayout> plane() const { return plane_; }
    const QSet<FranchiseRelationType>& hiddenTypes() const { return hidden_; }
    bool showLinks() const { return showLinks_; }
    int nodeCount() const { return graph_ ? graph_->nodeCount() : 0; }
    bool hasData() const { return graph_ && !graph_->isEmpty(); }
    bool isDisposed() const { return disposed_; }

    // GET "GetFranchise" once; a second call while one runs, or after it ended, does nothing.
    QCoro::Task<void> load();
    // Hides a shown kind or shows a hidden one; rebuilds the plane; notifies.
    void toggleType(FranchiseRelationType type);
    // Turns the extra links on or off; rebuilds the plane; notifies.
    void toggleLinks();
    // The cached title state of a franchise title, made from its record on first request.
    AnimeProviderPtr providerFor(const FranchiseNode& node);
    // Lets go of the cached title states (disposing those nobody else holds); no notification
    // or build after this.
    void dispose();

private:
    void buildPlane();

    std::unique_ptr<AnimeDescriptionService> service_;
    QHash<qint64, AnimeProviderPtr> cards_;
    QSet<FranchiseRelationType> hidden_;
    bool showLinks_ = false;
    bool loading_ = false;
    bool loaded_ = false;
    bool disposed_ = false;
    std::optional<FranchiseTree> tree_;
    std::optional<FranchiseGraph> graph_;
    std::shared_ptr<const FranchisePlaneLayout> plane_;
};
