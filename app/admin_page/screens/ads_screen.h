#pragma once
// The console's advert test page. It shows which network served the last banner, which networks
// served since the page opened, the waterfall of the last load, two buttons ("Open Mediation
// Debugger", "showAd") and the live banner slots. This build has no advert mediation client, so
// the banners stay empty, the debugger does not open and the status cards keep their empty state;
// "showAd" goes through the app's advert service, which ends with "Ad request finished".
//
// A column at most 900 pixels wide: the title "AppLovin MAX — Live Status"; the cards "Last
// Serving Network" ("—" until a banner loads) and "Networks That Served (this session)" (one chip
// per name, or one "—" chip) side by side when they fit; "Last Waterfall Snapshot" (a table
// Network / Adapter / State / Latency (ms), or "— Load a banner to see its waterfall details —");
// the two buttons; "Live Banners" with one 320 × 50 slot per banner unit (left out without one).
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

class QGridLayout;
class QLabel;
class QVBoxLayout;
class KitButton;

class AdsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 900;
    static constexpr int kBannerWidth = 320;
    static constexpr int kBannerHeight = 50;
    static constexpr int kStripHeight = 110;

    struct BannerSlot {
        QString adUnitId;
        QString format; // "banner"
    };
    struct WaterfallRow {
        QString network;
        QString adapter;
        QString state;
        int latencyMs = 0;
    };

    explicit AdsScreen(QWidget* parent = nullptr);

    // What a mediation client reports about a banner: loaded by `network` with the load's
    // waterfall, or failed with an error code.
    void onBannerLoaded(const QString& network, const QList<WaterfallRow>& waterfall);
    void onBannerFailed(int errorCode);

    const QList<BannerSlot>& bannerSlots() const { return bannerSlots_; }
    const QSet<QString>& servedNetworks() const { return servedNetworks_; }
    const std::optional<QString>& lastStatus() const { return lastStatus_; }

    QString lastStatusText() const;
    QStringList servedChips() const;
    // The waterfall card's empty text, or empty while rows are shown.
    QString waterfallEmptyText() const;
    KitButton* debuggerButton() const { return debugger_; }
    KitButton* showAdButton() const { return showAd_; }
    QWidget* bannersCard() const { return bannersCard_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeStatusCards();
    QList<BannerSlot> bannerSlots_;
    QSet<QString> servedNetworks_;
    std::optional<QString> lastStatus_;
    QList<WaterfallRow> waterfall_;

    QLabel* lastStatusLabel_;
    QWidget* chips_;
    QLabel* waterfallEmpty_;
    QGridLayout* waterfallTable_;
    QWidget* waterfallTableBox_;
    QWidget* waterfallScroll_;
    QGridLayout* statusCards_;
    QGridLayout* buttons_;
    QWidget* lastCard_;
    QWidget* servedCard_;
    KitButton* debugger_;
    KitButton* showAd_;
    QWidget* bannersCard_ = nullptr;
};
