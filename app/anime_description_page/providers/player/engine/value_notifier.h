#pragma once
// A holder of one current value that tells its listeners when the value changes. Engines expose
// their playback state (position, duration, playing, …) through these; screens and the video
// player state connect to changed(). moc cannot take templates, so the signal lives in a small
// QObject base and the typed value in the template above it.
#include <QObject>
#include <utility>

class ValueNotifierBase : public QObject {
    Q_OBJECT
public:
    explicit ValueNotifierBase(QObject* parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};

template <typename T>
class ValueNotifier final : public ValueNotifierBase {
public:
    explicit ValueNotifier(T initial = T{}, QObject* parent = nullptr)
        : ValueNotifierBase(parent), value_(std::move(initial)) {}

    const T& value() const { return value_; }
    // Stores `v`; listeners hear of it only when it differs from the held value.
    void setValue(T v)
    {
        if (value_ == v)
            return;
        value_ = std::move(v);
        emit changed();
    }

private:
    T value_;
};
