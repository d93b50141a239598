/*
 * Builds the dialog for suggesting a title to friends, with one row per friend, and opens it on
 * the root navigator. The dialog owns a provider that keeps the friends, the ticks and the search
 * text, and the widgets only pass input on to it. The provider's changed signal runs refresh(),
 * which reads the state back into the widgets, so data goes round one way: input, provider,
 * refresh. The close button and the provider's closeDialog hook both end in close(), which takes
 * the dialog's own route away.
 */
#include "anime_description_page/widgets/suggest_dialog.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QIcon>
#include <QVBoxLayout>
#include <algorithm>

#include "components/buttons/app_button.h"
#include "components/buttons/kit_icon_button.h"
#include "components/kit_circular_progress.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "navigation/nav_route.h"
#include "user_profile_page/widgets/profile_image.h"
#include "utils/async.h"
#include "utils/formatting.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace suggest_dialog_detail {

QLabel* plain(const QString& text, int size, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // Stops Qt from detecting rich text by itself, so a friend's name with angle brackets shows as
    // typed.
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(size);
    l->setFont(f);
    return l;
}

bool smallWindow(const QWidget* w)
{
    // Measured on the top-level window, so a narrow widget in a wide window does not count as
    // small.
    const QWidget* top = w->window();
    return SizeExtensions::isSm(qreal(top ? top->width() : w->width()));
}

} // namespace suggest_dialog_detail

using namespace suggest_dialog_detail;

// Reads the entry once, while building; changed friend data shows only when
// SuggestDialog::refresh() builds a new tile. Both the entry and its friend_ must be set, as they
// are dereferenced without a check.
FriendSuggestTile::FriendSuggestTile(FriendForSuggestPtr entry, std::function<void()> toggle, bool small,
                                     QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)), toggle_(std::move(toggle))
{
    setObjectName(QStringLiteral("friendSuggestTile"));
    setFixedHeight(small ? 108 : 134);
    // Goes through entry_ because the parameter was moved from in the initializer list.
    const Friend& f = *entry_->friend_;
    auto* row = new QHBoxLayout(this);
    row->addWidget(new ProfileImage(f.imageUrl, small ? 60 : 70, 2, f.rank, {}, this));
    if (f.isLoading) {
        auto* busy = new QWidget(this);
        busy->setFixedWidth(3);
        busy->setStyleSheet(QStringLiteral("background: #888;"));
        row->addWidget(busy);
    }
    auto* col = new QVBoxLayout;
    auto* name = plain(f.name, small ? 18 : 22, this);
    name->setObjectName(QStringLiteral("friendName"));
    col->addWidget(name);
    auto* seen = plain(PassedTimeToString::passedTimeToStringRu(f.lastOnline), 18, this);
    auto* fade = new QGraphicsOpacityEffect(seen);
    fade->setOpacity(0.7);
    seen->setGraphicsEffect(fade);
    col->addWidget(seen);
    row->addLayout(col, 1);
    check_ = new QCheckBox(this);
    check_->setChecked(entry_->selected);
    connect(check_, &QCheckBox::clicked, this, [this] {
        if (toggle_)
            toggle_();
    });
    row->addWidget(check_);
}

// Lets a left click on the rest of the row act like the tick box. The box accepts its own mouse
// events, so one click on it does not toggle twice.
void FriendSuggestTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && toggle_)
        toggle_();
}

SuggestDialog::SuggestDialog(qint64 animeId, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("suggestDialog"));
    setMaximumWidth(kMaxWidth);
    holder_ = new FriendSuggestProvider(animeId, this);
    QPointer<SuggestDialog> self = this;
    // The guarded pointer turns a late call from the provider into a no-op once the dialog is
    // gone.
    holder_->closeDialog = [self] {
        if (self)
            self->close();
    };
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 12, 18, 12);
    auto* title = new QHBoxLayout;
    title->addWidget(plain(QStringLiteral("Посоветовать другу"), 22, this), 1);
    QPointer<SuggestDialog> dialog = this;
    auto* closeButton = new KitIconButton(AppIcons::close(), 24, 44, [dialog] {
        if (dialog)
            dialog->close();
    }, this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    title->addWidget(closeButton);
    col->addLayout(title);

    searchBar_ = new QWidget(this);
    auto* sb = new QHBoxLayout(searchBar_);
    sb->setContentsMargins(0, 0, 0, 0);
    search_ = new QLineEdit(searchBar_);
    search_->setPlaceholderText(QStringLiteral("Поиск..."));
    search_->setClearButtonEnabled(true);
    search_->addAction(QIcon(AppIcons::pixmap(AppIcons::search(), 24, MyTheme::current().foregroundColor, devicePixelRatioF())),
                       QLineEdit::LeadingPosition);
    QFont f = search_->font();
    f.setPixelSize(18);
    search_->setFont(f);
    // Nothing is filtered here: the text goes to the provider, and the rows that match come back
    // through friends() in refresh().
    connect(search_, &QLineEdit::textChanged, holder_, [this](const QString& text) { holder_->searchController.setText(text); });
    sb->addWidget(search_, 1);
    selectAll_ = new QCheckBox(searchBar_);
    selectAll_->setObjectName(QStringLiteral("selectAll"));
    // Uses clicked rather than toggled: refresh() sets this box with setChecked(), which emits
    // toggled but not clicked, so the dialog's own update never runs toggleAll().
    connect(selectAll_, &QCheckBox::clicked, holder_, [this] { holder_->toggleAll(); });
    sb->addWidget(selectAll_);
    col->addWidget(searchBar_);

    auto* scroll = new SmoothScrollArea(nullptr, Qt::Vertical, this);
    scroll->setObjectName(QStringLiteral("friendList"));
    auto* content = new QWidget;
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(0, 0, 0, 0);
    scroll->setContent(content);
    col->addWidget(scroll, 1);
    empty_ = plain(QString(), 18, this);
    empty_->setAlignment(Qt::AlignCenter);
    col->addWidget(empty_);
    loading_ = new KitCircularProgress(36, this);
    loading_->setObjectName(QStringLiteral("friendsLoading"));
    col->addWidget(loading_, 0, Qt::AlignCenter);

    auto* sendLabel = plain(QStringLiteral("Посоветовать"), smallWindow(this) ? 18 : 20, this);
    sendLabel->setAlignment(Qt::AlignCenter);
    // Starts without an action; refresh() gives it one as soon as canSuggest() holds.
    send_ = new AppButton(sendLabel, {}, this);
    send_->setObjectName(QStringLiteral("suggestButton"));
    send_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    col->addWidget(send_);

    // Connected after the widgets exist, since refresh() touches them, and before loading starts,
    // so that an early notification is not missed. The direct refresh() below covers the state
    // before the first one.
    connect(holder_, &ChangeNotifier::changed, this, &SuggestDialog::refresh);
    spawn(holder_->loadFriends());
    refresh();
}

void SuggestDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(card, MyTheme::current().backgroundColor);
}

// Asks for 80 % of the window's height and the window's width less both insets, capped at
// kMaxWidth. A window of 500 x 800 gives 464 x 640, one of 1000 x 800 gives 600 x 640. The width
// never drops below 1, and without a parent the hint is 600 x 600.
QSize SuggestDialog::sizeHint() const
{
    const QWidget* top = parentWidget() ? parentWidget()->window() : nullptr;
    const int h = top ? int(top->height() * 0.8) : 600;
    const int w = top ? std::min(kMaxWidth, top->width() - 2 * kScreenInset) : kMaxWidth;
    return {std::max(w, 1), h};
}

QList<FriendSuggestTile*> SuggestDialog::tiles() const
{
    return findChildren<FriendSuggestTile*>();
}

QString SuggestDialog::emptyText() const
{
    return empty_->isVisible() || !empty_->text().isEmpty() ? empty_->text() : QString();
}

// Brings the widgets in line with the provider. The rows come last because an unchanged signature
// returns early, so whatever must be updated on each change belongs above that return.
void SuggestDialog::refresh()
{
    const bool loading = holder_->loading;
    // Waits for loading to end, so a list that has not arrived yet is not reported as empty.
    const bool none = !loading && holder_->noFriendsToSuggest();
    empty_->setText(none ? QStringLiteral("Пусто") : QString());
    empty_->setVisible(none);
    loading_->setVisible(loading);
    searchBar_->setEnabled(!none);
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(searchBar_->graphicsEffect());
    // The effect is made once and kept while the list stays empty. Passing nullptr below also
    // deletes it, as the widget owns its effect.
    if (none && !fade) {
        fade = new QGraphicsOpacityEffect(searchBar_);
        fade->setOpacity(0.4);
        searchBar_->setGraphicsEffect(fade);
    } else if (!none && fade) {
        searchBar_->setGraphicsEffect(nullptr);
    }
    // The first test keeps the box unticked when there are no friends, whatever allSelected()
    // returns for an empty list.
    selectAll_->setChecked(!holder_->list.isEmpty() && holder_->allSelected());
    QPointer<FriendSuggestProvider> holder = holder_;
    send_->setOnPressed(holder_->canSuggest() ? std::function<void()>([holder] {
        if (holder)
            spawn(holder->suggest());
    })
                                              : std::function<void()>());
    // Rows: rebuilt when the filtered view or a tick changed.
    const QList<FriendForSuggestPtr> view = holder_->friends();
    // Sums up the view as ids with their ticks, in order: friend 7 ticked and friend 12 not gives
    // "7+,12-", and ticking 12 gives "7+,12+", which rebuilds the rows. A change in any other
    // field leaves the text the same and the rows as they are.
    QStringList sig;
    for (const FriendForSuggestPtr& e : view)
        sig << QString::number(e->friend_->userId) + (e->selected ? QLatin1Char('+') : QLatin1Char('-'));
    const QString signature = sig.join(QLatin1Char(','));
    if (signature == shownSignature_)
        return;
    shownSignature_ = signature;
    while (QLayoutItem* item = list_->takeAt(0)) {
        // Deferred because a tick can lead here from the tile's own click handler, and deleting it
        // at once would destroy the object whose event is still being handled. The stretch has no
        // widget, so only its layout item goes.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const bool small = smallWindow(this);
    for (const FriendForSuggestPtr& e : view) {
        QPointer<FriendSuggestProvider> h = holder_;
        list_->addWidget(new FriendSuggestTile(e, [h, e] {
            if (h)
                h->toggleSelect(e);
        }, small));
    }
    // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
    list_->addStretch(1);
}

// Hides QWidget::close(), which is not virtual: a call through a QWidget pointer would not reach
// the route.
void SuggestDialog::close()
{
    // Closes this dialog's own route, wherever it stands.
    NavRoute* route = NavRoute::of(this);
    if (route && route->isActive() && route->navigator()) {
        route->navigator()->removeRoute(route);
        return;
    }
    // With no active route to remove, the dialog disposes of itself, deferred because its own
    // close button may be the caller.
    deleteLater();
}

void openSuggestDialog(qint64 animeId)
{
    // Made without a parent and then handed to the navigator. The constructor already starts
    // loading, before the route is opened.
    auto* dialog = new SuggestDialog(animeId);
    spawn(GlobalNavigator::instance().openDialog(dialog));
}
