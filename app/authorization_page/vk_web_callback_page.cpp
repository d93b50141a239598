/*
 * Shows a spinner and then an error message with a link back to the login page. The first show
 * event queues start(), which picks the message from the query, and fail() then switches the page
 * over through applyState(). busy_ goes from true to false once and decides which of the two parts
 * is visible.
 */
#include "authorization_page/vk_web_callback_page.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "authorization_page/auth_scaffold.h"
#include "components/kit_circular_progress.h"
#include "components/kit_text.h"
#include "navigation/global_navigator.h"
#include "utils/crash_reporter.h"
#include "utils/my_theme.h"

VkWebCallbackPage::VkWebCallbackPage(QMap<QString, QString> query, QWidget* parent)
    : QWidget(parent), query_(std::move(query))
{
    setObjectName(QStringLiteral("VkWebCallbackPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    spinner_ = new KitCircularProgress(36, this);
    outer->addWidget(spinner_, 0, Qt::AlignCenter);

    column_ = new QWidget(this);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(12);
    message_ = new KitText(QString(), MyTheme::current().bodyTextStyle, Qt::AlignHCenter, 0, column_);
    column->addWidget(message_);
    // The link's style is passed as a function that reads the theme when called, while the message
    // above gets a fixed style.
    back_ = new AuthTextLink(
        QStringLiteral("Back to login"), [] { return MyTheme::current().bodyTextStyle.withColor(MyTheme::current().accentColor).withWeight(500); },
        [] { GlobalNavigator::instance().pushNamedAndRemoveUntil(QStringLiteral("/auth")); }, column_);
    column->addWidget(back_, 0, Qt::AlignHCenter);
    outer->addWidget(column_, 0, Qt::AlignVCenter);
    applyState();
}

QString VkWebCallbackPage::shownMessage() const
{
    return error_.value_or(QString::fromLatin1(kFailed));
}

void VkWebCallbackPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again after each hide, so the flag limits the check to one run.
    if (started_)
        return;
    // Set before the timer fires, so a second show in between queues nothing. With the page as the
    // timer's context, the call is dropped if the page is destroyed first.
    started_ = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { start(); });
}

void VkWebCallbackPage::start()
{
    CrashReporter::log(QStringLiteral("auth.vk.web_callback_start platform=web isCheck=false"));
    // A missing key gives an empty string, so absent and empty parameters are treated alike below.
    const QString code = query_.value(QStringLiteral("code"));
    const QString deviceId = query_.value(QStringLiteral("device_id"));
    const QString state = query_.value(QStringLiteral("state"));
    if (!code.isEmpty() && !deviceId.isEmpty() && !state.isEmpty()) {
        CrashReporter::log(QStringLiteral("auth.vk.web_callback_pending_missing platform=web isCheck=false"));
        fail(QString::fromLatin1(kExpired));
        return;
    }
    CrashReporter::log(QStringLiteral("auth.vk.web_callback_missing_params platform=web isCheck=false"));
    fail(QString::fromLatin1(kMissing));
}

void VkWebCallbackPage::fail(const QString& message)
{
    // The first failure wins, and a later call can't replace its message.
    if (!busy_)
        return;
    busy_ = false;
    error_ = message;
    applyState();
}

void VkWebCallbackPage::applyState()
{
    spinner_->setVisible(busy_);
    column_->setVisible(!busy_);
    message_->setText(shownMessage());
}

void VkWebCallbackPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), MyTheme::current().backgroundColor);
}

void VkWebCallbackPage::changeEvent(QEvent* event)
{
    // A change event can arrive before the constructor has made the message, hence the null test.
    // The fixed style must be handed over again to follow the theme.
    if (event->type() == QEvent::PaletteChange && message_)
        message_->setStyle(MyTheme::current().bodyTextStyle);
    QWidget::changeEvent(event);
}
