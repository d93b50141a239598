#pragma once
// The object a page's bridge script reaches over the web channel: each post hands the origin the
// script reported and the posted value to the view's owner.
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

namespace velmora_web {

class WebBridge : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<void(const QString& origin, const QVariant& data)>;
    explicit WebBridge(Sink sink, QObject* parent = nullptr) : QObject(parent), sink_(std::move(sink)) {}
    void clear() { sink_ = nullptr; }

    Q_INVOKABLE void post(const QString& origin, const QVariant& data)
    {
        if (sink_)
            sink_(origin, data);
    }

private:
    Sink sink_;
};

} // namespace velmora_web
