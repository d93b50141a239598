/*
 * Builds the controls of the filter panel: sort buttons, status and type switches, genre chips,
 * the clean and apply buttons, and the icon that toggles the panel. Switches and chips write
 * straight into the shared filter object and then run onChanged; the sort buttons only report the
 * chosen key. rebind points a control at another filter object and redraws it from there. Cleaning
 * and applying go through FilterProvider, whose changed signal brings the buttons and the icon up
 * to date. A callback may destroy the widget that started it, so handlers hold a QPointer and run
 * a copy of the stored function.
 */
#include "anime_list_page/widgets/filter_panel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>

#include "anime_description_page/widgets/app_expansion_tile.h"
#include "anime_list_page/providers/filter_provider.h"
#include "anime_list_page/providers/genres_provider.h"
#include "components/styled_label.h"
#include "components/buttons/app_button.h"
#include "components/buttons/kit_icon_button.h"
#include "components/buttons/rounded_rect_icon_button.h"
#include "components/filter/filter_switch_row.h"
#include "components/icons/app_icons.h"
#include "components/kit_circular_progress.h"
#include "navigation/drawer_scaffold.h"
#include "navigation/main_screen.h"
#include "navigation/responsive_scaffold.h"
#include "utils/formatting.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace filter_panel_detail {

AppIconData sortIcon(const QString& key)
{
    if (key == QLatin1String("popularity"))
        return AppIcons::person();
    if (key == QLatin1String("score"))
        return AppIcons::star();
    if (key == QLatin1String("datenew"))
        return AppIcons::sparkle();
    if (key == QLatin1String("dateold"))
        return AppIcons::time();
    // Any other key lands here too, while label() returns an empty text for one it does not know.
    return AppIcons::refreshRounded(); // "latest"
}

// Lays the chips into lines, each line spread over the full width; returns the block's height.
int placeChips(const QList<FilterGenre*>& chips, int width, bool apply)
{
    // Measuring and placing share this one pass and differ only in `apply`, so the height reported
    // to the layout matches the lines that are later placed.
    const int inset = GenresFilter::kBlockInset;
    const int room = std::max(1, width - 2 * inset);
    int y = inset;
    int i = 0;
    while (i < chips.size()) {
        int lineWidth = 0;
        int lineHeight = 0;
        int j = i;
        while (j < chips.size()) {
            const QSize s = chips[j]->sizeHint();
            const int need = lineWidth + (j > i ? GenresFilter::kChipGap : 0) + s.width();
            // The first chip of a line is accepted even when it is wider than the room. Without
            // the j > i test such a chip would never be placed and the outer loop would not end.
            if (j > i && need > room)
                break;
            lineWidth = need;
            lineHeight = std::max(lineHeight, s.height());
            ++j;
        }
        if (apply) {
            const int count = j - i;
            int chipsWidth = 0;
            for (int k = i; k < j; ++k)
                chipsWidth += chips[k]->sizeHint().width();
            // The free space is shared out between the chips: three chips of 240 pixels in total
            // in a room of 300 get gaps of 30. A chip alone on its line has no gap and stays at
            // the left.
            const double gap = count > 1 ? std::max<double>(GenresFilter::kChipGap, double(room - chipsWidth) / (count - 1))
                                         : 0.0;
            // Kept as a double and cut to whole pixels only when a chip is placed, so rounding
            // errors do not add up along the line.
            double x = inset;
            for (int k = i; k < j; ++k) {
                const QSize s = chips[k]->sizeHint();
                // Only a chip wider than the whole room is narrowed here.
                chips[k]->setGeometry(int(x), y, std::min(s.width(), room), s.height());
                x += s.width() + gap;
            }
        }
        y += lineHeight + GenresFilter::kLineGap;
        i = j;
    }
    // The loop adds a line gap after the last line as well, and it is taken back here. An empty
    // list gives just the two insets.
    return (chips.isEmpty() ? inset : y - GenresFilter::kLineGap) + inset;
}

// Lays its chips out without a QLayout. The enclosing layout learns the height through
// heightForWidth, and the chips get their places when the block is resized.
class ChipBlock : public QWidget {
public:
    using QWidget::QWidget;
    // Plain pointers: buildBlock makes the chips children of the block, which owns them. A chip
    // appended after the last resize is not placed until the next one.
    QList<FilterGenre*> chips;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return placeChips(chips, w, false); }
    // Before the block has a width, 300 is assumed, so that the hint has a usable height.
    QSize sizeHint() const override { return {300, heightForWidth(width() > 0 ? width() : 300)}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        placeChips(chips, width(), true);
    }
};

} // namespace filter_panel_detail

using namespace filter_panel_detail;

// ---- sort ----------------------------------------------------------------------------------------

QStringList FilterSortButtons::keys(bool userList)
{
    // The list order is the order of the buttons on screen. The keys also serve as object names
    // and as the values given to onSort.
    if (userList)
        return {QStringLiteral("latest"), QStringLiteral("dateold"), QStringLiteral("score"), QStringLiteral("popularity")};
    return {QStringLiteral("popularity"), QStringLiteral("score"), QStringLiteral("datenew"), QStringLiteral("dateold")};
}

QString FilterSortButtons::label(const QString& key)
{
    if (key == QLatin1String("popularity"))
        return QStringLiteral("По популярности");
    if (key == QLatin1String("score"))
        return QStringLiteral("По рейтингу");
    if (key == QLatin1String("datenew"))
        return QStringLiteral("Новые");
    if (key == QLatin1String("dateold"))
        return QStringLiteral("Старые");
    if (key == QLatin1String("latest"))
        return QStringLiteral("Недавние");
    return QString();
}

FilterSortButtons::FilterSortButtons(QString sort, std::function<void(const QString&)> onSort, bool userList,
                                     QWidget* parent)
    : QWidget(parent)
    , sort_(std::move(sort))
    , onSort_(std::move(onSort))
    , userList_(userList)
{
    const MyTheme& theme = MyTheme::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    auto* icon = new KitIconButton(AppIcons::filter(), 22, 28);
    header->addWidget(icon);
    label_ = styledLabel(label(sort_), theme.bodyTextStyle.withSize(18), this);
    header->addWidget(label_, 1);
    column->addLayout(header);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // A stretch before each button and one after the last give equal spaces: four buttons share
    // five of them.
    for (const QString& key : keys(userList_)) {
        auto* button = new RoundedRectIconButton(sortIcon(key), false, {}, this);
        // refresh() reads the key back from the object name, so the buttons need no second list
        // beside them.
        button->setObjectName(key);
        buttons_.append(button);
        row->addStretch(1);
        row->addWidget(button);
    }
    row->addStretch(1);
    column->addLayout(row);
    refresh();
}

// Only updates the display. onSort is not run, so an owner can call this in answer to it without
// starting a loop.
void FilterSortButtons::setSort(const QString& sort)
{
    sort_ = sort;
    refresh();
}

QString FilterSortButtons::labelText() const
{
    return label_->text();
}

void FilterSortButtons::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

// Sets the heading and the buttons from sort_. A press does not change sort_ itself: the selection
// moves only when setSort is called.
void FilterSortButtons::refresh()
{
    label_->setText(label(sort_));
    for (RoundedRectIconButton* button : std::as_const(buttons_)) {
        const QString key = button->objectName();
        const bool selected = key == sort_;
        std::function<void()> press;
        // The selected button gets an empty function, so choosing the current order again reports
        // nothing.
        if (!selected) {
            QPointer<FilterSortButtons> self = this;
            press = [self, key] {
                if (!self)
                    return;
                // A copy: the callback may rebuild the panel.
                if (auto run = self->onSort_)
                    run(key);
            };
        }
        button->setSelected(selected, press);
    }
}

// ---- status and type -----------------------------------------------------------------------------

FilterStatusTypesButtons::FilterStatusTypesButtons(ListFilterPtr filter, std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent)
    , filter_(std::move(filter))
    , onChanged_(std::move(onChanged))
{
    const MyTheme& theme = MyTheme::current();
    // The headings take the secondary text colour whole: at 70 % it fell below a readable contrast
    // in both themes.
    ThemeTextStyle heading = theme.secondaryTextStyle.withSize(16).withWeight(800);
    heading.family = QStringLiteral("Nunito");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    struct Entry {
        const char* label;
        // A pointer to member, so one handler can serve all six flags and find them in whichever
        // filter object is current.
        bool ListFilterBase::*flag;
        std::optional<QColor> color;
    };
    // Adds a heading and its switches. The order of the calls and entries fixes the order of
    // switches_, which refresh() relies on.
    const auto addColumn = [&](const QString& title, const QList<Entry>& entries) {
        auto* column = new QVBoxLayout;
        column->addWidget(styledLabel(title, heading, this));
        for (const Entry& e : entries) {
            bool ListFilterBase::*flag = e.flag;
            QPointer<FilterStatusTypesButtons> self = this;
            auto* sw = new SwitchRow(filter_.get()->*flag, QString::fromUtf8(e.label), [self, flag](bool v) {
                if (!self)
                    return;
                // The flag is written first, so both refresh() and the callback see the new value.
                // filter_ is read through self at the time of the press, which lets rebind()
                // redirect existing switches.
                self->filter_.get()->*flag = v;
                self->refresh();
                // The copy keeps the function alive if running it destroys this widget.
                if (auto run = self->onChanged_)
                    run();
            }, e.color ? e.color : std::optional<QColor>(theme.accentColor));
            switches_.append(sw);
            column->addWidget(sw);
        }
        column->addStretch(1);
        return column;
    };
    row->addLayout(addColumn(QStringLiteral("Статус"), {{"Released", &ListFilterBase::released, std::nullopt},
                                                        {"Ongoing", &ListFilterBase::ongoing, std::nullopt},
                                                        {"Anons", &ListFilterBase::anons, std::nullopt}}),
                   1);
    auto* divider = new QWidget(this);
    divider->setFixedSize(2, 150);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, theme.subtleColor);
    divider->setPalette(pal);
    row->addWidget(divider, 0, Qt::AlignVCenter);
    // The types bring their own colours, while the statuses pass none and fall back to the accent
    // colour.
    row->addLayout(addColumn(QStringLiteral("Тип"), {{"TV/ONA", &ListFilterBase::tv, kindColor(1)},
                                                     {"Movie", &ListFilterBase::movie, kindColor(2)},
                                                     {"OVA/Spec.", &ListFilterBase::ova, kindColor(3)}}),
                   1);
}

// The filter must not be null, since refresh() reads it at once. onChanged is not run from here.
void FilterStatusTypesButtons::rebind(ListFilterPtr filter)
{
    filter_ = std::move(filter);
    refresh();
}

void FilterStatusTypesButtons::refresh()
{
    // Must keep the order in which the constructor adds the switches: three statuses, then three
    // types, so switches_[3] is TV/ONA. A new switch needs an entry here and a higher bound in the
    // loop.
    const bool values[] = {filter_->released, filter_->ongoing, filter_->anons, filter_->tv, filter_->movie, filter_->ova};
    for (int i = 0; i < switches_.size() && i < 6; ++i)
        switches_[i]->setValue(values[i]);
}

// ---- genres --------------------------------------------------------------------------------------

FilterGenre::FilterGenre(QString name, bool included, bool excluded, std::function<void()> onCycle, QWidget* parent)
    : QWidget(parent)
    , name_(std::move(name))
    , included_(included)
    , excluded_(excluded)
    , onCycle_(std::move(onCycle))
{
    longPress_ = new QTimer(this);
    longPress_->setSingleShot(true);
    longPress_->setInterval(kLongPressMs);
    // Holding the left button fires without waiting for the release. The flag then stops that
    // release from firing a second time, which would move the genre two steps.
    connect(longPress_, &QTimer::timeout, this, [this] {
        longPressFired_ = true;
        fire();
    });
}

void FilterGenre::setState(bool included, bool excluded)
{
    included_ = included;
    excluded_ = excluded;
    update();
}

// Uses the same font settings as paintEvent; if they drift apart, names may be cut or sit in too
// much space. Widths are rounded up before padding: a name 50.2 wide gives 51 + 24 = 75.
QSize FilterGenre::sizeHint() const
{
    ThemeTextStyle style = MyTheme::current().bodyTextStyle.withSize(14).withWeight(500);
    style.family = QStringLiteral("Nunito");
    const QFontMetricsF fm(style.font());
    return {int(std::ceil(fm.horizontalAdvance(name_))) + 24, int(std::ceil(fm.height())) + 14};
}

void FilterGenre::fire()
{
    // Runs a copy because the callback may replace or destroy this chip.
    if (auto run = onCycle_)
        run();
}

void FilterGenre::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // The right button acts on the press itself, while the left one waits for a release or a long
    // hold.
    if (event->button() == Qt::RightButton) {
        fire();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    longPressFired_ = false;
    longPress_->start();
}

void FilterGenre::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Without a recorded left press the release is ignored.
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    longPress_->stop();
    // Dragging off the chip before letting go cancels the click.
    if (!longPressFired_ && rect().contains(event->position().toPoint()))
        fire();
}

void FilterGenre::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& theme = MyTheme::current();
    QColor fill;
    QColor text;
    // Included is tested first and would win if both flags were set; cycle() leaves a genre in one
    // list at most.
    if (included_) {
        fill = theme.accentColor;
        text = theme.backgroundColor;
    } else if (excluded_) {
        fill = QColor::fromRgba(kExcludedColor);
        text = theme.backgroundColor;
    } else {
        const QColor tint = QColor::fromRgba(kNeitherTint);
        const QColor card = theme.cardColor;
        // Mixes 88 % of the card colour with 12 % of the tint per channel: 0.5 and 1.0 give 0.44 +
        // 0.12 = 0.56. The alpha of both is left out, so the fill is opaque.
        fill = QColor::fromRgbF(float(card.redF() * 0.88 + tint.redF() * 0.12), float(card.greenF() * 0.88 + tint.greenF() * 0.12),
                                float(card.blueF() * 0.88 + tint.blueF() * 0.12));
        text = theme.bodyTextStyle.color;
    }
    // The deeper inset at the bottom leaves room for the shadow, which reaches 1.5 pixels below
    // the chip.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
    QPainterPath shadow;
    shadow.addRoundedRect(r.translated(0, 1.5), theme.borderRadius, theme.borderRadius);
    p.fillPath(shadow, QColor(0, 0, 0, 40));
    QPainterPath path;
    path.addRoundedRect(r, theme.borderRadius, theme.borderRadius);
    p.fillPath(path, fill);
    QColor border = theme.secondaryTextStyle.color;
    border.setAlphaF(0.1f);
    p.setPen(QPen(border, 0.7));
    p.drawPath(path);
    ThemeTextStyle style = theme.bodyTextStyle.withSize(14).withWeight(500);
    style.family = QStringLiteral("Nunito");
    p.setFont(style.font());
    p.setPen(text);
    p.drawText(r, Qt::AlignCenter, name_);
}

// Moves a genre one step round the circle: neither, included, excluded, neither. A genre found in
// genres goes to bannedGenres, one found in bannedGenres is just removed, and one found in neither
// is added to genres. Genres are matched by genreId alone, so a copy with other texts still counts
// as the same.
void GenresFilter::cycle(ListFilterBase& filter, const Genre& genre)
{
    const auto has = [&genre](const QList<Genre>& list) {
        return std::any_of(list.begin(), list.end(), [&genre](const Genre& g) { return g.genreId == genre.genreId; });
    };
    // Both answers are needed before the removal below, which wipes out the evidence.
    const bool wasIncluded = has(filter.genres);
    const bool wasExcluded = has(filter.bannedGenres);
    const auto drop = [&genre](QList<Genre>& list) {
        list.erase(std::remove_if(list.begin(), list.end(), [&genre](const Genre& g) { return g.genreId == genre.genreId; }),
                   list.end());
    };
    // Clearing both lists first also removes duplicates, so the id ends up in at most one list and
    // at most once.
    drop(filter.genres);
    drop(filter.bannedGenres);
    if (wasIncluded)
        filter.bannedGenres.append(genre);
    else if (!wasExcluded)
        filter.genres.append(genre);
}

GenresFilter::GenresFilter(ListFilterPtr filter, std::function<void()> onChanged, GenresProvider* genres, QWidget* parent)
    : QWidget(parent)
    , filter_(std::move(filter))
    , onChanged_(std::move(onChanged))
    , genres_(genres)
{
    AppExpansionTileOptions options;
    options.leading = AppIcons::book();
    options.title = QStringLiteral("По жанрам");
    options.headerHeight = 48;
    options.headerPadding = 8;
    QPointer<GenresFilter> self = this;
    // The tile gets a function instead of finished widgets, so the chips reflect the filter and
    // the genre list at the moment they are asked for.
    options.children = [self]() -> QList<QWidget*> {
        if (!self)
            return {};
        return {self->buildBlock()};
    };
    tile_ = new AppExpansionTile(options, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(tile_);
    if (genres_)
        connect(genres_, &ChangeNotifier::changed, this, [this] {
            // The block is rebuilt by reopening the section's content in place.
            if (tile_->isExpanded() && tile_->content()) {
                tile_->setExpanded(false);
                tile_->setExpanded(true);
            }
        });
}

// Returns a spinner while the genres load, else a block with one chip per genre. block_ follows
// whichever was made last, and chips() and showsSpinner() use it to tell the two apart. Without a
// provider the block is empty.
QWidget* GenresFilter::buildBlock()
{
    if (genres_ && genres_->isLoading) {
        auto* spinner = new KitCircularProgress;
        spinner->setObjectName(QStringLiteral("genresSpinner"));
        block_ = spinner;
        return spinner;
    }
    auto* block = new ChipBlock;
    block->setObjectName(QStringLiteral("genresBlock"));
    const QList<Genre> genres = genres_ ? genres_->genres() : QList<Genre>{};
    for (const Genre& genre : genres) {
        const auto has = [&genre](const QList<Genre>& list) {
            return std::any_of(list.begin(), list.end(), [&genre](const Genre& g) { return g.genreId == genre.genreId; });
        };
        // The chip starts without an action; the handler is attached below, once the values it
        // captures are ready.
        auto* chip = new FilterGenre(genre.russName, has(filter_->genres), has(filter_->bannedGenres), {}, block);
        // Keeps the id on the chip, so refresh() can look it up in the filter without holding the
        // genre.
        chip->setProperty("genreId", genre.genreId);
        QPointer<GenresFilter> self = this;
        // The handler outlives this loop and its local list, so it needs its own copy rather than
        // a reference.
        const Genre g = genre;
        chip->setOnCycle([self, g] {
            if (!self)
                return;
            // The filter is looked up at the time of the press, so chips made before a rebind()
            // edit the new one. The edit comes before the redraw and the callback, which both read
            // its result.
            GenresFilter::cycle(*self->filter_, g);
            self->refresh();
            if (auto run = self->onChanged_)
                run();
        });
        block->chips.append(chip);
    }
    block_ = block;
    return block;
}

QList<FilterGenre*> GenresFilter::chips() const
{
    // The cast fails for the spinner and for a null block, so callers get an empty list and
    // refresh() then does nothing.
    if (auto* block = dynamic_cast<ChipBlock*>(block_.data()))
        return block->chips;
    return {};
}

bool GenresFilter::showsSpinner() const
{
    return block_ && block_->objectName() == QLatin1String("genresSpinner");
}

void GenresFilter::rebind(ListFilterPtr filter)
{
    filter_ = std::move(filter);
    refresh();
}

// Sets every chip from the filter again, matching by id as cycle() does, so changes made elsewhere
// show up as well.
void GenresFilter::refresh()
{
    for (FilterGenre* chip : chips()) {
        const qint64 id = chip->property("genreId").toLongLong();
        const auto has = [id](const QList<Genre>& list) {
            return std::any_of(list.begin(), list.end(), [id](const Genre& g) { return g.genreId == id; });
        };
        chip->setState(has(filter_->genres), has(filter_->bannedGenres));
    }
}

// ---- apply row -----------------------------------------------------------------------------------

FilterApplyButtons::FilterApplyButtons(FilterProvider* holder, QWidget* parent)
    : QWidget(parent)
    , holder_(holder)
{
    setObjectName(QStringLiteral("FilterApplyButtons"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 12);
    row->setSpacing(12);
    auto* cleanIcon = new KitIconButton(AppIcons::close(), 28, 36);
    // The icon is a button widget of its own and would take the click. Letting the mouse through
    // hands it to the AppButton around it; the contents of the apply button need the same.
    cleanIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    cleanIcon->setColor(Qt::white);
    clean_ = new AppButton(cleanIcon, {}, this);
    clean_->setObjectName(QStringLiteral("filterClean"));
    clean_->setColor(QColor::fromRgba(kCleanColor));
    auto* applyContent = new QWidget;
    auto* applyRow = new QHBoxLayout(applyContent);
    applyRow->setContentsMargins(0, 0, 0, 0);
    auto* glyph = new KitIconButton(AppIcons::filter(), 24, 36);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyRow->addWidget(glyph);
    ThemeTextStyle labelStyle = MyTheme::current().bodyTextStyle.withSize(22).withWeight(600);
    auto* label = styledLabel(QStringLiteral("Применить"), labelStyle, applyContent);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyRow->addWidget(label, 1);
    applyContent->setAttribute(Qt::WA_TransparentForMouseEvents);
    apply_ = new AppButton(applyContent, {}, this);
    apply_->setObjectName(QStringLiteral("filterApply"));
    row->addWidget(clean_);
    // The stretch gives the apply button all the width that the clean button leaves.
    row->addWidget(apply_, 1);
    if (holder_)
        connect(holder_, &ChangeNotifier::changed, this, &FilterApplyButtons::refresh);
    refresh();
}

// Runs on each change of the provider and attaches or removes the actions. When there is nothing
// to clean or apply, that button gets an empty function. Without a provider neither button
// receives an action.
void FilterApplyButtons::refresh()
{
    if (!holder_)
        return;
    // The stored action may run after the provider is gone, so it holds a guarded pointer instead
    // of a plain one.
    QPointer<FilterProvider> holder = holder_;
    clean_->setOnPressed(holder_->canClean() ? std::function<void()>([holder] {
        if (holder)
            holder->resetFilter();
    })
                                             : std::function<void()>());
    QPointer<FilterApplyButtons> self = this;
    apply_->setOnPressed(holder_->canApply() ? std::function<void()>([self] {
        if (self)
            self->apply();
    })
                                             : std::function<void()>());
}

// Applies the filter, drops keyboard focus, and closes the drawer the panel sits in. The provider
// goes first, so the new filter is in force before the panel disappears.
void FilterApplyButtons::apply()
{
    QPointer<FilterApplyButtons> self = this;
    if (holder_)
        holder_->applyFilter();
    // Listeners of the provider may rebuild the panel and destroy this row, after which no member
    // may be used.
    if (!self)
        return;
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    // A drawer closes; a panel docked beside the list stays.
    BottomBarNavigationProvider& shell = BottomBarNavigationProvider::instance();
    // Inside the nested navigator the drawer belongs to the shell. Returning here keeps the lookup
    // below from closing a second one.
    if (shell.nestedNavigator() && shell.nestedNavigator()->isAncestorOf(this)) {
        shell.closeEndDrawer();
        return;
    }
    if (ResponsiveScaffold* scaffold = ResponsiveScaffold::maybeOf(this))
        if (!scaffold->isDocked())
            scaffold->scaffold()->closeEndDrawer();
}

// ---- filter icon ---------------------------------------------------------------------------------

AnimeListFilterIcon::AnimeListFilterIcon(FilterProvider* holder, QWidget* parent)
    : QWidget(parent)
    , holder_(holder)
{
    setObjectName(QStringLiteral("animeListFilterButton"));
    setFixedSize(kSlot, kSlot);
    QPointer<AnimeListFilterIcon> self = this;
    // Both buttons share one action, because a press toggles the panel whichever of them is
    // showing.
    const auto press = [self] {
        if (self)
            self->press();
    };
    button_ = new KitIconButton(AppIcons::filter(), 24, kSlot, press, this);
    openButton_ = new KitIconButton(AppIcons::closeRounded(), 24, kSlot, press, this);
    openButton_->hide();
    if (holder_)
        connect(holder_, &ChangeNotifier::changed, this, &AnimeListFilterIcon::refresh);
    // Waits for the event loop, since the scaffold is looked up from this widget and the icon is
    // usually not yet placed in it during construction.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->copyShowDrawer();
    });
    refresh();
}

// panelOpen_ is a copy of the scaffold's state, taken after construction and after each press.
// Without a scaffold it keeps its last value, and the icon is still redrawn.
void AnimeListFilterIcon::copyShowDrawer()
{
    if (ResponsiveScaffold* scaffold = ResponsiveScaffold::maybeOf(this))
        panelOpen_ = scaffold->showDrawer();
    refresh();
}

void AnimeListFilterIcon::press()
{
    QPointer<AnimeListFilterIcon> self = this;
    if (ResponsiveScaffold* scaffold = ResponsiveScaffold::of(this))
        scaffold->toggleEndDrawer();
    // Toggling the panel may rebuild the page and destroy this icon, so the state is copied only
    // if it still exists.
    if (self)
        copyShowDrawer();
}

void AnimeListFilterIcon::refresh()
{
    // The tint shows that the filter can be cleaned. Without a provider there is none, and nullopt
    // takes an earlier tint off again.
    tinted_ = holder_ && holder_->canClean();
    const std::optional<QColor> color = tinted_ ? std::optional<QColor>(MyTheme::current().accentColor) : std::nullopt;
    button_->setColor(color);
    openButton_->setColor(color);
    const QWidget* w = window();
    const bool large = SizeExtensions::isLg(w ? w->width() : 0);
    // The close icon appears only beside an open panel on a large window. On smaller ones the
    // filter icon stays even while panelOpen_ is true. The two visibilities are opposites, so
    // exactly one button is meant to show.
    const bool open = panelOpen_ && large;
    button_->setVisible(!open);
    openButton_->setVisible(open);
}
