/*
 * Finds the scroll behaviour for a widget by climbing its parents to the nearest configuration,
 * which in turn takes what holds above itself and overwrites the drag devices and the scroll bar
 * flag.
 */
#include "components/default_scroll_configuration.h"

#include <QVBoxLayout>

ScrollBehavior ScrollBehavior::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* config = qobject_cast<const DefaultScrollConfiguration*>(w))
            return config->behavior();
    return ScrollBehavior{};
}

DefaultScrollConfiguration::DefaultScrollConfiguration(QWidget* child, bool scrollbars, QWidget* parent)
    : QWidget(parent), child_(child), scrollbars_(scrollbars)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

ScrollBehavior DefaultScrollConfiguration::behavior() const
{
    // The lookup starts at the parent: starting at this widget would find it again and recurse
    // without end.
    ScrollBehavior inherited = ScrollBehavior::of(parentWidget());
    inherited.dragDevices = unsigned(ScrollDragDevice::touch) | unsigned(ScrollDragDevice::mouse)
                            | unsigned(ScrollDragDevice::trackpad) | unsigned(ScrollDragDevice::stylus);
    inherited.scrollbars = scrollbars_;
    return inherited;
}
