#pragma once
// The holders of one open title page, found by the sections below it (`maybeOf` walks the parent
// chain), and the page's status-dial flag shared by the poster's status card and the speed dial.
#include <QObject>

#include "anime_description_page/title_page_hosts.h"

class StatusDialFlag : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool value() const { return value_; }
    void setValue(bool value)
    {
        if (value_ == value)
            return;
        value_ = value;
        emit changed(value_);
    }

signals:
    void changed(bool value);

private:
    bool value_ = false;
};

class TitlePageScope : public QObject {
    Q_OBJECT
public:
    TitlePageScope(QObject* host, TitlePageContext context, StatusDialFlag* dial)
        : QObject(host), context_(std::move(context)), dial_(dial)
    {
        setObjectName(QStringLiteral("TitlePageScope"));
    }
    static TitlePageScope* maybeOf(const QObject* element)
    {
        for (const QObject* o = element; o; o = o->parent())
            if (auto* s = o->findChild<TitlePageScope*>(QStringLiteral("TitlePageScope"), Qt::FindDirectChildrenOnly))
                return s;
        return nullptr;
    }
    const TitlePageContext& context() const { return context_; }
    StatusDialFlag* dial() const { return dial_; }

private:
    TitlePageContext context_;
    StatusDialFlag* dial_;
};
