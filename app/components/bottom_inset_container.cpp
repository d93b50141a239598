/*
 * Sets a one-child box's fixed height and margins once, at construction.
 */
#include "components/bottom_inset_container.h"

#include <QVBoxLayout>

double bottomInsetCompact()
{
    return 0.0;
}

BottomInsetContainer::BottomInsetContainer(QWidget* child, const QMargins& padding, double height, QWidget* parent)
    : QWidget(parent), child_(child)
{
    const double inset = bottomInsetCompact();
    // Rounding up keeps a fractional height from cutting the content short.
    setFixedHeight(int(std::ceil(height + inset)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding.left(), padding.top(), padding.right(), int(inset));
    if (child)
        layout->addWidget(child);
}
