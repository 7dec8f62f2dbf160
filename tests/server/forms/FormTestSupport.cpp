/*
 * Gives the form tests a recorder for Qt messages and lookups for objects and their places in a
 * layout. A recorder installs one message handler that appends to a list shared by the whole
 * program under a mutex, and its destructor puts the previous handler back, so nested recorders
 * must end in reverse order. The object lookups walk the tree below a root and drop what
 * isQtHelper() recognises, while gridPosition() and layoutIndex() both rely on itemFor().
 */
#include "FormTestSupport.h"

#include <QMutex>
#include <QTabBar>
#include <QMutexLocker>

namespace {
QMutex g_mutex;
QStringList g_messages;
int g_recorders = 0;

void recordMessage(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    QMutexLocker lock(&g_mutex);
    g_messages.append(msg);
}
} // namespace

MessageRecorder::MessageRecorder()
{
    QMutexLocker lock(&g_mutex);
    // The outermost recorder starts with an empty list; a nested one keeps what was recorded so
    // far and adds to the same list.
    if (g_recorders++ == 0)
        g_messages.clear();
    m_previous = qInstallMessageHandler(recordMessage);
}

MessageRecorder::~MessageRecorder()
{
    // The handler goes first, so no new message is sent to recordMessage() once this recorder has
    // signed off.
    qInstallMessageHandler(m_previous);
    QMutexLocker lock(&g_mutex);
    --g_recorders;
}

QStringList MessageRecorder::messages() const
{
    QMutexLocker lock(&g_mutex);
    return g_messages;
}

void MessageRecorder::clear()
{
    QMutexLocker lock(&g_mutex);
    g_messages.clear();
}

// Qt's own helper objects carry names starting with "qt_", and so do the
// widgets inside them (the tab bar's scroll buttons, for example); the pages
// of a tab widget are the exception, as they live in its stacked widget.
static bool isQtHelper(const QObject *o)
{
    // Walks from the object up to the root, and the nearest telling ancestor decides.
    for (const QObject *p = o; p; p = p->parent()) {
        const QString name = p->objectName();
        // The stacked widget itself is a helper, but anything reached through it is a page or its
        // content and belongs to the form.
        if (name == QLatin1String("qt_tabwidget_stackedwidget"))
            return p == o;
        if (name.startsWith(QLatin1String("qt_")))
            return true;
        // Children of a tab bar count as helpers even if their own names lack the prefix; the bar
        // itself is judged by its name.
        if (p != o && qobject_cast<const QTabBar *>(p))
            return true;
    }
    return false;
}

QObject *findFormObject(QObject *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    const QList<QObject *> all = root->findChildren<QObject *>(name);
    for (QObject *o : all)
        if (!isQtHelper(o))
            return o;
    return nullptr;
}

QList<QObject *> namedFormObjects(QObject *root)
{
    QList<QObject *> out;
    const QList<QObject *> all = root->findChildren<QObject *>();
    for (QObject *o : all)
        if (!o->objectName().isEmpty() && !isQtHelper(o))
            out.append(o);
    return out;
}

static QLayoutItem *itemFor(QLayout *layout, QObject *item, int *index)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *li = layout->itemAt(i);
        // A layout item holds a widget, a nested layout or a spacer. The null tests keep a spacer
        // from matching a null item.
        if ((li->widget() && li->widget() == item) || (li->layout() && li->layout() == item)) {
            *index = i;
            return li;
        }
    }
    *index = -1;
    return nullptr;
}

bool gridPosition(QGridLayout *grid, QObject *item, int *row, int *col, int *rowSpan, int *colSpan)
{
    int index = -1;
    if (!itemFor(grid, item, &index))
        return false;
    grid->getItemPosition(index, row, col, rowSpan, colSpan);
    return true;
}

int layoutIndex(QLayout *layout, QObject *item)
{
    int index = -1;
    itemFor(layout, item, &index);
    return index;
}
