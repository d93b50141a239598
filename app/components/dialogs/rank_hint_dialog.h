#pragma once
// RankHintDialog: the rank ladder as the backend defines it ("Таблица рангов:", highest first, each
// name in its own colours with the points it requires), then what points are counted from
// ("Калькуляция:") and "Закрыть". The ladder is requested (`fetch`; Dialogs::rankHintDialog asks
// ProfileService::getRanks) when the dialog is built; while the request runs, and when it fails or
// answers with nothing, an indeterminate progress bar stands in the table's place. It closes with
// no result.
#include <QCoroTask>
#include <QList>
#include <functional>
#include <optional>

#include "components/dialogs/kit_dialog.h"
#include "utils/account/user_rank.h"
#include "utils/async.h"

class SoftButton;

class RankHintDialog : public KitDialog {
    Q_OBJECT
public:
    using FetchRanks = std::function<QCoro::Task<std::optional<QList<UserRank>>>()>;

    // `fetch` asks for the ladder (Dialogs::rankHintDialog: a ProfileService asks "Ranks"); without
    // one the ladder stays unknown.
    explicit RankHintDialog(FetchRanks fetch = {}, QWidget* parent = nullptr);

    // Highest required points first.
    static QList<UserRank> sortedRanks(QList<UserRank> ranks);
    // "< 0" for negative points, else "> " and the points.
    static QString pointsText(qint64 requiredMMR);
    // The calculation lines in order, with their sign (true: plus).
    static QList<std::pair<QString, bool>> calculationLines();

    // The table once the ladder is shown (null while the progress bar stands there).
    QWidget* table() const { return table_; }
    QWidget* progressBar() const { return progress_; }
    SoftButton* closeButton() const { return close_; }
    bool isLoading() const { return loading_; }

signals:
    void ranksApplied();

private:
    QCoro::Task<void> load(FetchRanks fetch);
    void showRanks(const QList<UserRank>& ranks);

    QVBoxLayout* tableSlot_ = nullptr;
    QWidget* table_ = nullptr;
    QWidget* progress_ = nullptr;
    SoftButton* close_ = nullptr;
    bool loading_ = true;
    AliveFlag alive_;
};
