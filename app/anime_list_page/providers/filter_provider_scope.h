#pragma once
// Makes one filter holder available to the widgets below a host (the phone shell puts its catalogue
// filter holder above its nested navigator). `maybeOf` walks the parent chain from a widget to the
// nearest scope. The scope does not own the holder.
#include <QObject>
#include <QPointer>

#include "anime_list_page/providers/filter_provider.h"

class FilterProviderScope : public QObject {
    Q_OBJECT
public:
    // Attaches (or updates) the scope of `host`; it lives as long as `host`.
    static FilterProviderScope* attach(QObject* host, FilterProvider* holder);
    // The nearest scope's holder above `element` (the element itself included), or null.
    static FilterProvider* maybeOf(const QObject* element);

    FilterProvider* holder() const { return holder_; }
    // Dependants are told only when the held object changes identity.
    void setHolder(FilterProvider* holder);

signals:
    void holderChanged();

private:
    explicit FilterProviderScope(QObject* host);
    QPointer<FilterProvider> holder_;
};
