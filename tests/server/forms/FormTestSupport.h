#pragma once

// Helpers shared by the form tests: collecting Qt warnings, finding form
// objects by name, and reading the placement of an object in its layout.

#include <QGridLayout>
#include <QLayout>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

// Records every warning, critical or fatal message while it is alive, so a
// test can assert which messages (if any) an operation produced.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    QStringList messages() const;
    void clear();

private:
    QtMessageHandler m_previous;
};

// The object named `name` below `root` (the root itself when it carries the
// name); layouts are found too. Names of Qt's own helper objects start with
// "qt_" and are never returned.
QObject *findFormObject(QObject *root, const QString &name);

// Every object below `root` with an object name of the form (not one of
// Qt's own helper objects, whose names start with "qt_").
QList<QObject *> namedFormObjects(QObject *root);

// Where `item` (a widget or layout) sits in the grid `grid`; false when it
// is not an item of that grid.
bool gridPosition(QGridLayout *grid, QObject *item, int *row, int *col, int *rowSpan, int *colSpan);

// The index of `item` among the items of `layout`, or -1.
int layoutIndex(QLayout *layout, QObject *item);
