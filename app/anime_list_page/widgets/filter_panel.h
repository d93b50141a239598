#pragma once
// The shared parts of the filter panels (catalogue, seasons, the user's lists). Every part edits
// the screen's FilterProvider in place: it changes the edited filter and calls notify(); nothing
// reaches the backend before Apply or Clean.
//
//  - FilterSortButtons: a header with the current sort's label and four sort buttons (catalogue or
//    user-list order); the selected one cannot be pressed.
//  - FilterStatusTypesButtons: "Статус" (Released, Ongoing, Anons) and "Тип" (TV/ONA, Movie,
//    OVA/Spec.) switch columns.
//  - GenresFilter: the collapsible "По жанрам" section of genre chips (a spinner while the genres
//    load); a chip cycles neither → included → excluded → neither on a tap, a long press or a
//    right click (each fires once).
//  - FilterApplyButtons: Clean (while the filter differs from its default) and Apply (while it
//    differs from the applied one); Apply closes the drawer unless the panel is docked.
//  - AnimeListFilterIcon: the app bar's filter icon, tinted with the accent colour while the filter
//    differs from its default; it toggles the panel.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/models/list_filter_base.h"

class FilterProvider;
class GenresProvider;
class RoundedRectIconButton;
class SwitchRow;
class QLabel;
class QTimer;
class AppButton;
class AppExpansionTile;
class KitIconButton;

class FilterSortButtons : public QWidget {
    Q_OBJECT
public:
    // The keys in button order.
    static QStringList keys(bool userList);
    // "По популярности", "По рейтингу", "Новые", "Старые", "Недавние"; "" for any other key.
    static QString label(const QString& key);

    FilterSortButtons(QString sort, std::function<void(const QString&)> onSort, bool userList, QWidget* parent = nullptr);
    void setSort(const QString& sort);
    QString labelText() const;
    QList<RoundedRectIconButton*> buttons() const { return buttons_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    QString sort_;
    std::function<void(const QString&)> onSort_;
    bool userList_;
    QLabel* label_ = nullptr;
    QList<RoundedRectIconButton*> buttons_;
    QWidget* row_ = nullptr;
};

class FilterStatusTypesButtons : public QWidget {
    Q_OBJECT
public:
    FilterStatusTypesButtons(ListFilterPtr filter, std::function<void()> onChanged, QWidget* parent = nullptr);
    // Shows the filter's flags again.
    void refresh();
    // Edits `filter` from now on (the holder replaced its filter).
    void rebind(ListFilterPtr filter);
    // The six switches: released, ongoing, anons, tv, movie, ova.
    QList<SwitchRow*> switches() const { return switches_; }

private:
    ListFilterPtr filter_;
    std::function<void()> onChanged_;
    QList<SwitchRow*> switches_;
};

// One genre chip.
class FilterGenre : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    static constexpr QRgb kExcludedColor = 0xFFFF1744;
    static constexpr QRgb kNeitherTint = 0xFF1565C0;

    FilterGenre(QString name, bool included, bool excluded, std::function<void()> onCycle, QWidget* parent = nullptr);
    void setState(bool included, bool excluded);
    void setOnCycle(std::function<void()> onCycle) { onCycle_ = std::move(onCycle); }
    bool isIncluded() const { return included_; }
    bool isExcluded() const { return excluded_; }
    QString name() const { return name_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fire();
    QString name_;
    bool included_;
    bool excluded_;
    std::function<void()> onCycle_;
    QTimer* longPress_ = nullptr;
    bool pressed_ = false;
    bool longPressFired_ = false;
};

class GenresFilter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChipGap = 6;
    static constexpr int kLineGap = 8;
    static constexpr int kBlockInset = 8;

    // One cycle of `genre` on `filter` (neither → included → excluded → neither).
    static void cycle(ListFilterBase& filter, const Genre& genre);

    GenresFilter(ListFilterPtr filter, std::function<void()> onChanged, GenresProvider* genres, QWidget* parent = nullptr);
    void refresh();
    void rebind(ListFilterPtr filter);
    AppExpansionTile* tile() const { return tile_; }
    // The chips while the section is open and the genres are loaded.
    QList<FilterGenre*> chips() const;
    bool showsSpinner() const;

private:
    QWidget* buildBlock();
    ListFilterPtr filter_;
    std::function<void()> onChanged_;
    QPointer<GenresProvider> genres_;
    AppExpansionTile* tile_ = nullptr;
    QPointer<QWidget> block_;
};

class FilterApplyButtons : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kCleanColor = 0xFFD50000;
    explicit FilterApplyButtons(FilterProvider* holder, QWidget* parent = nullptr);
    AppButton* cleanButton() const { return clean_; }
    AppButton* applyButton() const { return apply_; }

private:
    void refresh();
    void apply();
    QPointer<FilterProvider> holder_;
    AppButton* clean_ = nullptr;
    AppButton* apply_ = nullptr;
};

class AnimeListFilterIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlot = 56;
    explicit AnimeListFilterIcon(FilterProvider* holder, QWidget* parent = nullptr);
    // Tinted with the accent colour (the filter differs from its default).
    bool isTinted() const { return tinted_; }
    bool showsPanelOpen() const { return panelOpen_; }
    KitIconButton* button() const { return button_; }

private:
    void refresh();
    void press();
    void copyShowDrawer();
    QPointer<FilterProvider> holder_;
    KitIconButton* button_ = nullptr;
    KitIconButton* openButton_ = nullptr;
    bool tinted_ = false;
    bool panelOpen_ = false;
};
