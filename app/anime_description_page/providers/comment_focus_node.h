#pragma once
// The keyboard focus of one text field as the comment thread shares it: the new-comment field
// attaches itself; the holder and the answer form read it, take the focus away, and hear every
// gain and loss (focusChanged).
#include <QObject>
#include <QPointer>
#include <QWidget>

class CommentFocusNode : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The field whose focus this node follows (replaces an earlier one).
    void attach(QWidget* field);
    QWidget* field() const { return field_; }
    bool hasFocus() const;
    void unfocus();
    void requestFocus();

signals:
    void focusChanged(bool hasFocus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> field_;
};
