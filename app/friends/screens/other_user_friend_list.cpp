/*
 * Builds the screen around a provider it creates for the given user and keeps the widgets in step
 * with it. The constructor stacks placeholder and list in one body, connects the provider's change
 * signal to refresh and then starts the load, so data flows one way, from provider through refresh
 * to counter and list. Positions are set by hand in resizeEvent, where the body takes the full
 * height behind the bar and both pages receive the bar's height as top inset.
 */
#include "friends/screens/other_user_friend_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>

#include "friends/providers/other_user_friends_list_provider.h"
#include "friends/widgets/friend_list.h"
#include "friends/widgets/friends_list_placeholder.h"
#include "navigation/responsive_scaffold.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace other_user_friend_list_detail {

// Paints its own frame and lets QLabel draw the number on top. Frame and text colours are read
// from the theme at each paint, while the font is fixed at construction.
class Counter : public QLabel {
public:
    Counter()
    {
        setObjectName(QStringLiteral("otherFriendsCounter"));
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        setFont(MyTheme::current().bodyTextStyle.withSize(16).font());
        setMinimumWidth(32);
        setFixedHeight(28);
        setContentsMargins(8, 0, 8, 0);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        const MyTheme& t = MyTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor border = t.bodyTextStyle.color;
        border.setAlphaF(0.3);
        p.setPen(QPen(border, 1.2));
        // Half of the 1.2 pen width is taken off each side so the stroke stays inside the widget:
        // at 32 by 28 the rectangle is 30.8 by 26.8.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), t.smallBorderRadius, t.smallBorderRadius);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, t.bodyTextStyle.color);
        setPalette(pal);
        QLabel::paintEvent(e);
    }
};

} // namespace other_user_friend_list_detail

OtherUserFriendList::OtherUserFriendList(qint64 userId, QWidget* parent)
    : QWidget(parent), holder_(new OtherUserFriendsListProvider(userId, this))
{
    setObjectName(QStringLiteral("OtherUserFriendList"));
    titleRow_ = new QWidget;
    auto* row = new QHBoxLayout(titleRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Друзья"));
    title->setTextFormat(Qt::PlainText);
    const ThemeTextStyle style = MyTheme::current().titleTextStyle.withSize(22);
    title->setFont(style.font());
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, style.color);
    title->setPalette(pal);
    counter_ = new other_user_friend_list_detail::Counter;
    row->addStretch(1);
    row->addWidget(title);
    row->addWidget(counter_);
    row->addStretch(1);
    appBar_ = new AppAppBar(nullptr, titleRow_, {}, Qt::Alignment(), nullptr, this);
    body_ = new QStackedWidget(this);
    placeholder_ = new FriendsListPlaceholder;
    list_ = new PinnedFriendList({}, {}, true);
    body_->addWidget(placeholder_);
    body_->addWidget(list_);
    appBar_->setBackdropSource(body_);
    // Connected before the load starts, so a change signalled while loadList is being started
    // still reaches refresh.
    connect(holder_, &ChangeNotifier::changed, this, &OtherUserFriendList::refresh);
    refresh();
    spawn(holder_->loadList());
}

OtherUserFriendList::~OtherUserFriendList() = default;

bool OtherUserFriendList::showsPlaceholder() const
{
    return body_->currentWidget() == placeholder_;
}

QString OtherUserFriendList::counterText() const
{
    return counter_->text();
}

void OtherUserFriendList::refresh()
{
    counter_->setText(QString::number(holder_->friends.size()));
    body_->setCurrentWidget(holder_->isLoading ? static_cast<QWidget*>(placeholder_) : list_);
    list_->setFriends(holder_->friends);
}

void OtherUserFriendList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int barH = appBar_->preferredHeight();
    appBar_->setGeometry(0, 0, w, barH);
    // Centred on small windows, at the leading edge otherwise.
    auto* row = static_cast<QHBoxLayout*>(titleRow_->layout());
    const bool small = SizeExtensions::isSm(double(window() ? window()->width() : w));
    row->itemAt(0)->spacerItem()->changeSize(small ? 0 : 0, 0, small ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    // A spacer changed after it was added to a layout takes effect only once the layout is
    // invalidated.
    row->invalidate();
    const int content = std::min(w, kMaxWidth);
    // At a width of 1500 the body is 1300 wide and starts at x 100; at 900 it fills the width from
    // 0.
    body_->setGeometry((w - content) / 2, 0, content, height());
    placeholder_->setTopInset(barH);
    list_->setTopInset(barH);
    // The body was created after the bar and so lies above it; raising puts the bar back on top.
    appBar_->raise();
}
