/*
 * Puts the child in a layout without margins so that it fills the widget; a null child leaves the
 * layout empty.
 */
#include "components/new_layer.h"

#include <QVBoxLayout>

NewLayer::NewLayer(QWidget* child, QWidget* parent) : QWidget(parent), child_(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}
