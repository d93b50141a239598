/*
 * Ties a list position and a row-start flag to a focusable widget through dynamic properties, so
 * both can be read back from the widget alone. The wrapper creates its node lazily, attach()
 * writes the node and the flag to the surface, and isFirstInRow() reads them.
 */
#include "components/custom_app_focus.h"

#include <QVariant>
#include <QWidget>

namespace custom_app_focus_detail {
constexpr const char* kFirstInRowProperty = "velmoraFirstCardOfRow";
constexpr const char* kNodeProperty = "velmoraFocusNode";
} // namespace custom_app_focus_detail

CustomAppFocusNode::CustomAppFocusNode(int index, bool rowStart, QObject* parent)
    : QObject(parent)
    , index_(index)
    , rowStart_(rowStart)
{
}

QString CustomAppFocusNode::debugLabel() const
{
    return QStringLiteral("CustomAppFocusNode(index=%1,rowStart=%2)")
        .arg(index_)
        .arg(rowStart_ ? QStringLiteral("true") : QStringLiteral("false"));
}

void CustomAppFocusNode::attach(QWidget* surface)
{
    if (!surface)
        return;
    surface->setProperty(custom_app_focus_detail::kNodeProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    CustomAppFocus::setFirstInRow(surface, rowStart_);
}

CustomAppFocusNode* CustomAppFocusNode::of(const QWidget* surface)
{
    if (!surface)
        return nullptr;
    return qobject_cast<CustomAppFocusNode*>(surface->property(custom_app_focus_detail::kNodeProperty).value<QObject*>());
}

void CustomAppFocus::update(int index, bool rowStart)
{
    index_ = index;
    rowStart_ = rowStart;
}

CustomAppFocusNode* CustomAppFocus::node(QObject* owner)
{
    // The QPointer turns null when the owner deletes the node, so a later call makes a new one
    // from the latest index and flag.
    if (!node_)
        node_ = new CustomAppFocusNode(index_, rowStart_, owner);
    return node_;
}

void CustomAppFocus::release()
{
    // Deleting clears the QPointer too, and calling this without a node does nothing.
    delete node_.data();
}

void CustomAppFocus::setFirstInRow(QWidget* surface, bool first)
{
    if (surface)
        surface->setProperty(custom_app_focus_detail::kFirstInRowProperty, first);
}

bool CustomAppFocus::isFirstInRow(const QWidget* widget)
{
    // A node decides alone, even when it says false; the direct mark counts only for widgets
    // without one.
    if (const CustomAppFocusNode* node = CustomAppFocusNode::of(widget))
        return node->rowStart();
    return widget && widget->property(custom_app_focus_detail::kFirstInRowProperty).toBool();
}
