#pragma once
// Makes one franchise state reachable by the widgets below a host (the title page, the franchise
// page): `maybeOf` walks the parent chain; `of` asserts that there is one. Dependants are told
// only when the scope carries a different holder.
#include <QObject>
#include <QPointer>

class FranchiseProvider;

class FranchiseProviderRiverpod : public QObject {
    Q_OBJECT
public:
    // Attaches (or re-points) the scope of `host`; it lives as long as `host`.
    static FranchiseProviderRiverpod* attach(QObject* host, FranchiseProvider* holder);
    static FranchiseProvider* maybeOf(const QObject* element);
    static FranchiseProvider* of(const QObject* element);

    FranchiseProvider* holder() const { return holder_; }
    void setHolder(FranchiseProvider* holder);

signals:
    void holderChanged();

private:
    explicit FranchiseProviderRiverpod(QObject* host);
    QPointer<FranchiseProvider> holder_;
};
