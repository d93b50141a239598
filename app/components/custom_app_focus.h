#pragma once
// Keyboard focus of list items. Every focusable item of a list owns one focus node that knows the
// item's position and whether the item starts a row; the navigation shell moves the focus from a
// row start to the side bar with the left arrow key.
//
// CustomAppFocus is the item's wrapper: it makes its node on first use from the index and flag it
// was given, and keeps that node (with its first index and flag) when given another index later.
// A list that recycles an item widget for another position gives it a fresh wrapper.
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

class CustomAppFocusNode : public QObject {
    Q_OBJECT
public:
    CustomAppFocusNode(int index, bool rowStart, QObject* parent = nullptr);

    int index() const { return index_; }
    bool rowStart() const { return rowStart_; }
    // "CustomAppFocusNode(index=<i>,rowStart=<true|false>)".
    QString debugLabel() const;

    // Makes `surface` (the widget that takes focus) carry this node.
    void attach(QWidget* surface);
    // The node `surface` carries, or null.
    static CustomAppFocusNode* of(const QWidget* surface);

private:
    const int index_;
    const bool rowStart_;
};

class CustomAppFocus {
public:
    CustomAppFocus(int index, bool rowStart) : index_(index), rowStart_(rowStart) {}

    // A later index or flag does not replace a node already made.
    void update(int index, bool rowStart);
    // The node, made on first use and owned by `owner`.
    CustomAppFocusNode* node(QObject* owner);
    // Releases the node (the wrapper is removed).
    void release();

    // The row-start mark the shell reads: a focused widget whose node starts a row (or which was
    // marked directly).
    static void setFirstInRow(QWidget* surface, bool first);
    static bool isFirstInRow(const QWidget* widget);

private:
    int index_;
    bool rowStart_;
    QPointer<CustomAppFocusNode> node_;
};
