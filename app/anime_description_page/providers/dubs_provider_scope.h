#pragma once
// Makes a title page's dub state available to the widgets below the page (the dubs tab, the player
// routes, the player screen). `maybeOf` walks the parent chain to the nearest scope; `of` requires one.
#include <QObject>
#include <QPointer>

class DubsProvider;

class DubsProviderScope : public QObject {
    Q_OBJECT
public:
    // Attaches (or re-points) the scope of `host`; it lives as long as `host`.
    static DubsProviderScope* attach(QObject* host, DubsProvider* holder);
    static DubsProvider* maybeOf(const QObject* element);
    // Asserts that a scope exists (a programming error otherwise); null in release builds.
    static DubsProvider* of(const QObject* element);

    DubsProvider* holder() const { return holder_; }

private:
    explicit DubsProviderScope(QObject* host);
    QPointer<DubsProvider> holder_;
};
