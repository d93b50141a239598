/*
 * Follows the keyboard focus of one widget through an event filter: attach moves the filter from
 * the old field to the new one, and eventFilter turns the field's focus events into focusChanged
 * without swallowing them.
 */
#include "anime_description_page/providers/comment_focus_node.h"

#include <QEvent>

void CommentFocusNode::attach(QWidget* field)
{
    if (field_ == field)
        return;
    // field_ is a QPointer, so it reads as null once the widget is destroyed.
    if (field_)
        field_->removeEventFilter(this);
    field_ = field;
    if (field_)
        field_->installEventFilter(this);
}

bool CommentFocusNode::hasFocus() const
{
    return field_ && field_->hasFocus();
}

void CommentFocusNode::unfocus()
{
    if (field_ && field_->hasFocus())
        field_->clearFocus();
}

void CommentFocusNode::requestFocus()
{
    if (field_)
        field_->setFocus(Qt::OtherFocusReason);
}

bool CommentFocusNode::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        emit focusChanged(event->type() == QEvent::FocusIn);
    return QObject::eventFilter(watched, event);
}
