#include "navigation/screen_registry.h"

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>

#include "components/app_back_button.h"
#include "navigation/main_screen.h"
#include "utils/my_theme.h"

namespace screen_registry_detail {

QHash<int, ScreenRegistry::Builder>& builders()
{
    // Created on first use, so registering a builder does not depend on the order in which static
    // objects are initialised.
    static QHash<int, ScreenRegistry::Builder> map;
    return map;
}

QHash<int, ScreenRegistry::PartBuilder>& partBuilders()
{
    static QHash<int, ScreenRegistry::PartBuilder> map;
    return map;
}

QString partName(ShellPart part)
{
    switch (part) {
    case ShellPart::MainDrawer: return QStringLiteral("MainDrawer");
    case ShellPart::HomePageEndDrawer: return QStringLiteral("HomePageEndDrawer");
    case ShellPart::AnimeListEndDrawer: return QStringLiteral("AnimeListEndDrawer");
    }
    return QString();
}

} // namespace screen_registry_detail

// Replaces an earlier builder of the same screen. Pages that are already built stay as they are.
void ScreenRegistry::setBuilder(RouteScreen screen, Builder builder)
{
    screen_registry_detail::builders().insert(int(screen), std::move(builder));
}

void ScreenRegistry::clearBuilder(RouteScreen screen)
{
    screen_registry_detail::builders().remove(int(screen));
}

bool ScreenRegistry::hasBuilder(RouteScreen screen)
{
    return screen_registry_detail::builders().contains(int(screen));
}

// `context` goes to the registered builder only. The pages made below it have no parent, so the
// caller must take ownership, usually by placing the widget.
QWidget* ScreenRegistry::build(const ScreenSpec& spec, QWidget* context)
{
    const auto& map = screen_registry_detail::builders();
    // The last test skips an empty std::function, which would throw when called.
    if (auto it = map.constFind(int(spec.screen)); it != map.constEnd() && *it)
        if (QWidget* widget = (*it)(spec, context))
            return widget;
    if (spec.screen == RouteScreen::MainScreen)
        return new MainScreen;
    return new PlaceholderPage(spec);
}

void ScreenRegistry::setPartBuilder(ShellPart part, PartBuilder builder)
{
    screen_registry_detail::partBuilders().insert(int(part), std::move(builder));
}

void ScreenRegistry::clearPartBuilder(ShellPart part)
{
    screen_registry_detail::partBuilders().remove(int(part));
}

QWidget* ScreenRegistry::buildPart(ShellPart part, QWidget* context)
{
    const auto& map = screen_registry_detail::partBuilders();
    if (auto it = map.constFind(int(part)); it != map.constEnd() && *it)
        if (QWidget* widget = (*it)(context))
            return widget;
    auto* page = new PlaceholderPage(screen_registry_detail::partName(part));
    // A drawer has no specification to describe, so the fallback shows its name and keeps a
    // minimum width: 304 for the start drawer, 356 for the two end drawers.
    page->setMinimumWidth(part == ShellPart::MainDrawer ? 304 : 356);
    return page;
}

// ---- PlaceholderPage -----------------------------------------------------------------------------

PlaceholderPage::PlaceholderPage(ScreenSpec spec, QWidget* parent) : QWidget(parent), spec_(spec)
{
    setUp(routeScreenName(spec.screen), spec.describe(), true);
}

PlaceholderPage::PlaceholderPage(const QString& name, QWidget* parent) : QWidget(parent)
{
    // spec_ stays empty on this path, which is how spec() tells a shell part from a route screen.
    setUp(name, QString(), false);
}

void PlaceholderPage::setUp(const QString& name, const QString& details, bool backButton)
{
    setObjectName(QStringLiteral("PlaceholderPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (backButton)
        layout->addWidget(new AppBackButton(this), 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
    name_ = new QLabel(name, this);
    name_->setAlignment(Qt::AlignCenter);
    layout->addWidget(name_);
    details_ = new QLabel(details, this);
    details_->setAlignment(Qt::AlignCenter);
    details_->setWordWrap(true);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    details_->setVisible(!details.isEmpty());
    layout->addWidget(details_);
    layout->addStretch(1);
    // Has to come last, since applyTheme() dereferences both labels.
    applyTheme();
}

QString PlaceholderPage::text() const
{
    return name_->text() + QLatin1Char('\n') + details_->text();
}

void PlaceholderPage::applyTheme()
{
    const MyTheme& theme = MyTheme::current();
    name_->setFont(theme.titleTextStyle.font());
    details_->setFont(theme.secondaryTextStyle.font());
    QPalette pal = name_->palette();
    pal.setColor(QPalette::WindowText, theme.titleTextStyle.color);
    name_->setPalette(pal);
    // The palette copied from name_ is reused for the second label, with the text colour alone
    // replaced.
    pal.setColor(QPalette::WindowText, theme.secondaryTextStyle.color);
    details_->setPalette(pal);
}

void PlaceholderPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), MyTheme::current().backgroundColor);
}

void PlaceholderPage::changeEvent(QEvent* event)
{
    // The event can arrive before setUp() has made the labels, hence the null test. applyTheme()
    // changes the palettes of the labels and not of the page, so it does not trigger this handler
    // again.
    if (event->type() == QEvent::PaletteChange && name_)
        applyTheme();
    QWidget::changeEvent(event);
}
