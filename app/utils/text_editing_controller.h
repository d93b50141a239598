#pragma once
// The text of one form field, held by a screen's state holder. The field widget shows it and
// writes the typed text back; listeners see every change.
#include <QObject>
#include <QString>

class TextEditingController : public QObject {
    Q_OBJECT
public:
    explicit TextEditingController(QObject* parent = nullptr) : QObject(parent) {}
    const QString& text() const { return text_; }
    void setText(const QString& text)
    {
        if (text == text_)
            return;
        text_ = text;
        emit textChanged(text_);
    }
    void clear() { setText(QString()); }

signals:
    void textChanged(const QString& text);

private:
    QString text_;
};
