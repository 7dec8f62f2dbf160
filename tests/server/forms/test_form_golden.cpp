// Golden test of the main window's form on a bare window: every named object
// with its class, parent and place, every property and caption of the form
// table, and the counts, states, ranges and looks the window is designed
// with, checked against the built widgets.

#include "FormTable.h"
#include "FormTestSupport.h"
#include "SkirmixServerForm.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#ifdef SKIRMIX_HAVE_RESOURCES
#include "SkirmixResources.h"
#endif

namespace {

// Reads "width,height". A missing or non-numeric part counts as 0, so "32,32" gives 32 by 32 and
// an empty string gives QSize(0, 0), not an invalid size.
QSize parseSize(const QString &v)
{
    const QStringList p = v.split(QLatin1Char(','));
    return QSize(p.value(0).toInt(), p.value(1).toInt());
}

// The four numbers are x, y, width and height, not two corners: "10,0,571,81" is a rectangle at
// (10, 0), 571 wide and 81 high.
QRect parseRect(const QString &v)
{
    const QStringList p = v.split(QLatin1Char(','));
    return QRect(p.value(0).toInt(), p.value(1).toInt(), p.value(2).toInt(), p.value(3).toInt());
}

QString policyName(QSizePolicy::Policy p)
{
    // The enum's own meta data supplies the name, so size policies are compared as the words the
    // table uses and a failure shows a word instead of a number.
    const QMetaEnum me = QMetaEnum::fromType<QSizePolicy::Policy>();
    return QString::fromLatin1(me.valueToKey(p));
}

// The widget that holds `layout` (through its chain of parent layouts).
QWidget *hostWidget(QLayout *layout)
{
    // QLayout::parentWidget() climbs through nested layouts to the widget that carries the
    // outermost one. That widget is the Qt parent of the widgets placed in the layout, which
    // objects() depends on.
    return layout ? layout->parentWidget() : nullptr;
}

// Compares one property of the table with the built object; returns an
// empty string when they agree, else what differs.
QString compareGenericProperty(QObject *obj, const QString &key, const QString &expected)
{
    // The property is looked up by name in the object's meta data and read as a QVariant, so one
    // function serves all classes. The type of the value read, not the text in the table, picks
    // the comparison.
    const QMetaObject *mo = obj->metaObject();
    const int idx = mo->indexOfProperty(key.toLatin1().constData());
    // A misspelt key in the table ends here with a message, instead of being read as an invalid
    // value further down.
    if (idx < 0)
        return QStringLiteral("%1 has no property %2").arg(mo->className(), key);
    const QMetaProperty mp = mo->property(idx);
    const QVariant actual = mp.read(obj);
    // Enums are handled before the switch because the table spells them by name; compared as
    // integers, a name would be read as 0.
    if (mp.isEnumType() || mp.isFlagType()) {
        bool ok = false;
        // keysToValue() also accepts flags joined by "|": "AlignLeft|AlignVCenter" becomes 1 | 128
        // = 129. The ok flag is needed, since the value returned for an unknown name could
        // otherwise be mistaken for a real one.
        const int want = mp.enumerator().keysToValue(expected.toLatin1().constData(), &ok);
        if (!ok)
            return QStringLiteral("unknown enum value %1").arg(expected);
        // The variant may hold the enum under its own type, so its storage is read directly as an
        // int. This relies on the enum or flag type having the size of an int.
        const int got = *static_cast<const int *>(actual.constData());
        if (got != want)
            return QStringLiteral("%1 is %2, expected %3 (%4)")
                .arg(key, QString::fromLatin1(mp.enumerator().valueToKeys(got)), expected)
                .arg(want);
        return QString();
    }
    switch (int(actual.type())) {
    case QVariant::Bool:
        // Any expected text other than "true" counts as false, so the table has to spell the word
        // exactly like that.
        if (actual.toBool() != (expected == QLatin1String("true")))
            return QStringLiteral("%1 is %2, expected %3").arg(key, actual.toString(), expected);
        return QString();
    case QVariant::Int:
        if (actual.toInt() != expected.toInt())
            return QStringLiteral("%1 is %2, expected %3").arg(key).arg(actual.toInt()).arg(expected);
        return QString();
    case QVariant::String:
        if (actual.toString() != expected)
            return QStringLiteral("%1 is \"%2\", expected \"%3\"").arg(key, actual.toString(), expected);
        return QString();
    case QVariant::Size:
        if (actual.toSize() != parseSize(expected))
            return QStringLiteral("%1 differs").arg(key);
        return QString();
    case QVariant::KeySequence: {
        // toString() gives the portable form of the shortcut, which does not change with the
        // language or the platform's key names.
        const QString got = actual.value<QKeySequence>().toString();
        if (got != expected)
            return QStringLiteral("%1 is \"%2\", expected \"%3\"").arg(key, got, expected);
        return QString();
    }
    // A type without a case of its own is reported as a difference, so a new kind of property in
    // the table fails until it gets a comparison here.
    default:
        return QStringLiteral("cannot compare %1 of type %2").arg(key, QString::fromLatin1(actual.typeName()));
    }
}

// Consulted for layouts alone, in properties_data(). A widget's property with one of these names
// still gets its row, and properties() has a branch of its own for it.
const QStringList kGenericSkip = {
    QStringLiteral("slot"), QStringLiteral("margins"), QStringLiteral("spacing"),
    QStringLiteral("horizontalSpacing"), QStringLiteral("verticalSpacing"), QStringLiteral("size"),
    QStringLiteral("sizeHint"), QStringLiteral("sizePolicy"), QStringLiteral("icon"),
    QStringLiteral("pixmap"), QStringLiteral("windowIcon"), QStringLiteral("palette"),
    QStringLiteral("tabTitle"), QStringLiteral("items"), QStringLiteral("columns"),
    QStringLiteral("rows"), QStringLiteral("item"), QStringLiteral("raised"),
    QStringLiteral("font.family"), QStringLiteral("font.pointSize"), QStringLiteral("font.bold"),
    QStringLiteral("font.kerning")};

} // namespace

// The form is built once and shared by the tests, which run in the order of their declaration and
// read it without changing it. A test that types, toggles, removes pages or fills a list sets up a
// form of its own, usually called fresh; a new test that changes widgets has to do the same, or
// the tests after it see its changes.
class FormGoldenTest : public QObject
{
    Q_OBJECT

private:
    FormTable table;
    // Owned by the test and without a parent. It starts as null so that cleanupTestCase() can
    // delete it even when initTestCase() stopped before creating it.
    QWidget *window = nullptr;
    // Holds plain pointers to widgets owned by window, so none of them may be used after
    // cleanupTestCase().
    Ui::SkirmixServerClass ui;
    // Holds the messages of the first setupUi() call alone; setupIsQuiet() judges them later, so
    // that a warning fails one test and not the whole run.
    QStringList setupMessages;

    template <typename T>
    T *get(const QString &name)
    {
        // Null when there is no such object or when it has another class. Callers check the result
        // with QVERIFY where the lookup itself is part of the test.
        return qobject_cast<T *>(findFormObject(window, name));
    }

private slots:
    void initTestCase()
    {
#ifdef SKIRMIX_HAVE_RESOURCES
        // The icon, window icon and pixmap checks in properties() are compiled under the same
        // macro, so pictures are required only in builds that make this call.
        skirmixInitResources();
#endif
        // A failure in initTestCase() makes Qt Test skip the test functions, so none of them runs
        // against an empty table.
        QVERIFY2(table.load(), qPrintable(table.error()));
        window = new QWidget;
        // The recorder must exist before setupUi() and be read before it goes out of scope. The
        // bare QWidget declares no on_ slots, so connecting slots by name has nothing to report
        // here.
        MessageRecorder recorder;
        ui.setupUi(window);
        setupMessages = recorder.messages();
    }

    void cleanupTestCase()
    {
        // Deletes the whole widget tree with it, including the pages and the layouts.
        delete window;
    }

    void setupIsQuiet()
    {
        // The joined messages become the failure text, so the log shows which warning appeared.
        QVERIFY2(setupMessages.isEmpty(), qPrintable(setupMessages.join(QLatin1Char('\n'))));
    }

    void windowBasics()
    {
        QCOMPARE(window->objectName(), QStringLiteral("SkirmixServerClass"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Kovrants Server"));
        QCOMPARE(window->size(), QSize(1366, 932));
        // A minimum of (0, 0) means that no minimum size was set; the window may be made smaller
        // than its initial size.
        QCOMPARE(window->minimumSize(), QSize(0, 0));
        QCOMPARE(window->windowModality(), Qt::NonModal);
        QVERIFY(window->isEnabled());
        QCOMPARE(ui.tabWidget->count(), 6);
        // The form opens on its third page. The next line ties that index to a widget, so both a
        // changed order and a changed start page are noticed.
        QCOMPARE(ui.tabWidget->currentIndex(), 2);
        QCOMPARE(ui.tabWidget->currentWidget(), ui.tab);
        // The three lists run in parallel: position i describes one page by its widget, its object
        // name and its title. At i = 2 they say ui.tab, "tab" and "Debug".
        const QList<QWidget *> pages = {ui.Operations, ui.Config, ui.tab, ui.tab_2, ui.tab_3, ui.tab_4};
        const QStringList names = {"Operations", "Config", "tab", "tab_2", "tab_3", "tab_4"};
        const QStringList titles = {"Operations", "Config", "Debug", "MoreConfig", "extra", "配置"};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(ui.tabWidget->widget(i), pages[i]);
            QCOMPARE(pages[i]->objectName(), names[i]);
            QCOMPARE(ui.tabWidget->tabText(i), titles[i]);
            // A layout on a page would move the groups and override the rectangles that objects()
            // and spotGeometry() expect.
            QVERIFY2(pages[i]->layout() == nullptr, "pages place their groups by geometry");
        }
        QCOMPARE(ui.tabWidget->tabPosition(), QTabWidget::South);
        QCOMPARE(ui.tabWidget->tabShape(), QTabWidget::Triangular);
    }

    void existingObjectNameIsKept()
    {
        QWidget other;
        // The name is set before setupUi(), which may name the window only when it has no name
        // yet. The title is written in either case, as the last check shows.
        other.setObjectName(QStringLiteral("AlreadyNamed"));
        Ui::SkirmixServerClass otherUi;
        otherUi.setupUi(&other);
        QCOMPARE(other.objectName(), QStringLiteral("AlreadyNamed"));
        QCOMPARE(other.windowTitle(), QStringLiteral("Kovrants Server"));
    }

    // Exactly the 548 named objects of the form: every name of the table
    // once, and nothing else with a name.
    void namedObjects()
    {
        QStringList expected;
        // Spacers are no QObjects and so cannot carry a name in the tree. The window is left out
        // because namedFormObjects() lists what is below the root, not the root itself.
        for (const FormEntry &e : table.entries())
            if (!e.isSpacer() && e.name != QLatin1String("SkirmixServerClass"))
                expected << e.name;
        // The fixed number catches an entry that vanished from the table and the form together,
        // which a comparison of the two lists would not notice.
        QCOMPARE(expected.size(), 548);
        QStringList actual;
        for (QObject *o : namedFormObjects(window))
            actual << o->objectName();
        // The table runs in its own order and the search follows the object tree, so both lists
        // are sorted before they are compared position by position.
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        // Names a stray object in the failure text. The comparison after the loop then catches the
        // remaining cases, a missing name or one that occurs twice.
        for (const QString &n : actual)
            QVERIFY2(expected.contains(n), qPrintable(QStringLiteral("unexpected object ") + n));
        QCOMPARE(actual, expected);
    }

    // Objects by class as the window defines them, counted on the built tree.
    void classCounts()
    {
        // The numbers add up to 548, the object count in namedObjects(). A widget added to or
        // taken from the form changes its class here as well as the total.
        const QList<QPair<const char *, int>> wanted = {
            {"QLabel", 236}, {"QPushButton", 110}, {"QGroupBox", 63}, {"QGridLayout", 39},
            {"QSpinBox", 37}, {"QCheckBox", 27}, {"QProgressBar", 12}, {"QWidget", 8},
            {"QLineEdit", 6}, {"QComboBox", 4}, {"QVBoxLayout", 2}, {"QHBoxLayout", 1},
            {"QTabWidget", 1}, {"QTableWidget", 1}, {"QTextEdit", 1}};
        QHash<QString, int> counts;
        // className() is the exact class, so a QGroupBox is not counted as a QWidget too. The
        // eight plain QWidgets are the objects of no more specific class.
        for (QObject *o : namedFormObjects(window))
            ++counts[QString::fromLatin1(o->metaObject()->className())];
        int total = 0;
        for (const auto &c : wanted) {
            QCOMPARE(counts.value(QString::fromLatin1(c.first)), c.second);
            total += c.second;
        }
        QCOMPARE(total, 548);
        // value() does not insert, so counts still holds just the classes that were found. Equal
        // sizes then mean that no class outside the list occurs in the form.
        QCOMPARE(counts.size(), wanted.size());

        int spacers = 0;
        // A spacer is reachable only as an item of its layout, so the named layouts are walked
        // item by item and the items that are spacers counted.
        for (QObject *o : namedFormObjects(window))
            if (auto *l = qobject_cast<QLayout *>(o))
            for (int i = 0; i < l->count(); ++i)
                if (l->itemAt(i)->spacerItem())
                    ++spacers;
        QCOMPARE(spacers, 9);
    }

    void objects_data()
    {
        QTest::addColumn<QString>("name");
        // Spacers get a row as well; objects() looks for them by cell instead of by name. The
        // window is left out, as it has no parent to check.
        for (const FormEntry &e : table.entries())
            if (e.name != QLatin1String("SkirmixServerClass"))
                QTest::newRow(qPrintable(e.name)) << e.name;
    }

    // Class, parent and placement of each object of the table.
    void objects()
    {
        QFETCH(QString, name);
        // The pointer leads into the table's own list, which stays unchanged after initTestCase().
        const FormEntry *e = table.find(name);
        QVERIFY(e);
        // findFormObject() also returns the root when the name fits, so an entry placed directly
        // in the window finds its parent as well.
        QObject *parent = findFormObject(window, e->parent);
        QVERIFY2(parent, qPrintable(e->parent));

        // A spacer cannot be found by name, so it is identified by its grid cell and then checked
        // for span, size hint and policies. The return keeps it away from the object checks below.
        if (e->isSpacer()) {
            auto *layout = qobject_cast<QGridLayout *>(parent);
            QVERIFY(layout);
            // "cell:" has five characters. "cell:2,1" means row 2, column 1 with spans of 1;
            // "cell:2,1,1,3" adds a row span of 1 and a column span of 3.
            const QStringList c = e->place.mid(5).split(QLatin1Char(','));
            const int row = c.value(0).toInt(), col = c.value(1).toInt();
            // The spans count only when all four numbers are given; with any other number of parts
            // both are 1.
            const int rs = c.size() == 4 ? c[2].toInt() : 1, cs = c.size() == 4 ? c[3].toInt() : 1;
            QSpacerItem *found = nullptr;
            for (int i = 0; i < layout->count(); ++i) {
                int r, cc, rr, ccs;
                layout->getItemPosition(i, &r, &cc, &rr, &ccs);
                // The position Qt reports is the top left cell of the item, so a spacer that
                // merely stretches over the wanted cell does not match.
                if (r == row && cc == col && layout->itemAt(i)->spacerItem()) {
                    QCOMPARE(rr, rs);
                    QCOMPARE(ccs, cs);
                    found = layout->itemAt(i)->spacerItem();
                }
            }
            QVERIFY2(found, "no spacer in that cell");
            QCOMPARE(found->sizeHint(), parseSize(e->value(QStringLiteral("sizeHint"))));
            // The horizontal policy comes first in the table, then the vertical one.
            const QStringList pol = e->value(QStringLiteral("sizePolicy")).split(QLatin1Char(','));
            QCOMPARE(policyName(found->sizePolicy().horizontalPolicy()), pol.value(0));
            QCOMPARE(policyName(found->sizePolicy().verticalPolicy()), pol.value(1));
            return;
        }

        QObject *obj = findFormObject(window, name);
        QVERIFY2(obj, "missing");
        // Compares the exact class, so an object of a derived class fails even though a cast to
        // the wanted class would succeed.
        QCOMPARE(QString::fromLatin1(obj->metaObject()->className()), e->className);

        if (e->isLayout()) {
            auto *layout = qobject_cast<QLayout *>(obj);
            // For a layout, "-" means that it is the main layout of the parent widget. Any other
            // place means that it is nested, and then its QObject parent is the outer layout.
            if (e->place == QLatin1String("-")) {
                auto *host = qobject_cast<QWidget *>(parent);
                QVERIFY(host);
                QCOMPARE(host->layout(), layout);
            } else {
                QCOMPARE(layout->parent(), parent);
                // Parentage alone does not prove that the layout takes part in the arrangement; it
                // also has to be among the items of the outer layout.
                QVERIFY(layoutIndex(qobject_cast<QLayout *>(parent), layout) >= 0);
            }
        } else {
            auto *w = qobject_cast<QWidget *>(obj);
            QVERIFY(w);
            if (e->place == QLatin1String("tab")) {
                // A page's real Qt parent is the stacked widget inside the tab widget, so
                // membership is tested with indexOf() and not through parentWidget().
                QCOMPARE(qobject_cast<QTabWidget *>(parent), ui.tabWidget);
                QVERIFY(ui.tabWidget->indexOf(w) >= 0);
            } else if (e->place.startsWith(QLatin1String("geo:"))) {
                QCOMPARE(w->parentWidget(), qobject_cast<QWidget *>(parent));
                // "geo:" has four characters and the rest is x, y, width and height relative to
                // the parent widget.
                QCOMPARE(w->geometry(), parseRect(e->place.mid(4)));
            } else {
                auto *layout = qobject_cast<QLayout *>(parent);
                QVERIFY2(layout, "parent is a layout");
                // A widget placed in a layout is a child of the widget that carries the layout,
                // never of the layout itself, so the host is what has to match.
                QCOMPARE(w->parentWidget(), hostWidget(layout));
                if (e->place == QLatin1String("box")) {
                    QVERIFY(layoutIndex(layout, w) >= 0);
                }
            }
        }
        // Applies to widgets and nested layouts alike, which is why it stands after the two
        // branches and works with obj.
        if (e->place.startsWith(QLatin1String("cell:"))) {
            const QStringList c = e->place.mid(5).split(QLatin1Char(','));
            int r, cc, rs, cs;
            QVERIFY(gridPosition(qobject_cast<QGridLayout *>(parent), obj, &r, &cc, &rs, &cs));
            QCOMPARE(r, c.value(0).toInt());
            QCOMPARE(cc, c.value(1).toInt());
            // The same reading of the place as for spacers: without explicit spans, the item
            // covers a single cell.
            QCOMPARE(rs, c.size() == 4 ? c[2].toInt() : 1);
            QCOMPARE(cs, c.size() == 4 ? c[3].toInt() : 1);
        }
        if (e->place == QLatin1String("box")) {
            // Box items keep the order of the table.
            auto *layout = qobject_cast<QLayout *>(parent);
            // Counts the earlier entries with the same parent, spacers included, since those take
            // a place in the layout too. The third child of a box must therefore sit at index 2.
            int before = 0;
            for (const FormEntry &s : table.entries()) {
                if (s.name == name)
                    break;
                if (s.parent == e->parent)
                    ++before;
            }
            QCOMPARE(layoutIndex(layout, obj), before);
        }
    }

    // Pages are added in the order of the table and get tab indices 0 to 5.
    void pageOrder()
    {
        int index = 0;
        // index steps on once for each page, as QCOMPARE hands its arguments to one function call.
        // The final comparison makes sure that all six pages were seen, not a shorter run in the
        // right order.
        for (const FormEntry &e : table.entries())
            if (e.place == QLatin1String("tab"))
                QCOMPARE(ui.tabWidget->indexOf(get<QWidget>(e.name)), index++);
        QCOMPARE(index, 6);
    }

    void layouts_data()
    {
        QTest::addColumn<QString>("name");
        for (const FormEntry &e : table.entries())
            if (e.isLayout())
                QTest::newRow(qPrintable(e.name)) << e.name;
    }

    // Spacing and margins: a grid layout has spacing 6 and margins 11 unless
    // the table says otherwise; "d" is the style's default (a layout nested
    // in another layout gets 0).
    void layouts()
    {
        QFETCH(QString, name);
        const FormEntry *e = table.find(name);
        auto *layout = qobject_cast<QLayout *>(findFormObject(window, name));
        QVERIFY(layout);
        const bool grid = e->className == QLatin1String("QGridLayout");
        // A grid without a spacing entry is expected to have 6. For a box layout the string stays
        // empty, and its spacing is then not checked, as it depends on the style.
        const QString spacing = e->value(QStringLiteral("spacing"), grid ? QStringLiteral("6") : QString());
        if (auto *g = qobject_cast<QGridLayout *>(layout)) {
            // The specific key beats the general one: with only verticalSpacing=0 in the table, a
            // grid must show 6 between columns and 0 between rows.
            QCOMPARE(g->horizontalSpacing(), e->value(QStringLiteral("horizontalSpacing"), spacing).toInt());
            QCOMPARE(g->verticalSpacing(), e->value(QStringLiteral("verticalSpacing"), spacing).toInt());
        } else if (!spacing.isEmpty()) {
            QCOMPARE(layout->spacing(), spacing.toInt());
        }
        // Order is left, top, right, bottom, the same as in metrics and values below, so index i
        // means the same side in all three.
        const QString margins = e->value(QStringLiteral("margins"),
                                         grid ? QStringLiteral("11,11,11,11") : QStringLiteral("d,d,d,d"));
        const QStringList m = margins.split(QLatin1Char(','));
        // For a nested layout, parentWidget() still finds the host, but the host's own layout() is
        // the outer one. The comparison is therefore false for nested layouts and picks the
        // expected 0 for "d".
        const bool onWidget = layout->parentWidget() && layout->parentWidget()->layout() == layout;
        const QStyle::PixelMetric metrics[4] = {QStyle::PM_LayoutLeftMargin, QStyle::PM_LayoutTopMargin,
                                                QStyle::PM_LayoutRightMargin, QStyle::PM_LayoutBottomMargin};
        const QMargins got = layout->contentsMargins();
        const int values[4] = {got.left(), got.top(), got.right(), got.bottom()};
        for (int i = 0; i < 4; ++i) {
            // Stays 0 for a "d" in a nested layout. For "5,0,d,9" on a widget, the wanted values
            // are 5, 0, the style's right margin and 9.
            int want = 0;
            if (m.value(i) != QLatin1String("d"))
                want = m.value(i).toInt();
            else if (onWidget)
                want = layout->parentWidget()->style()->pixelMetric(metrics[i], nullptr, layout->parentWidget());
            QCOMPARE(values[i], want);
        }
    }

    void properties_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        for (const FormEntry &e : table.entries()) {
            // Spacers have no Qt properties to read back; objects() compares their size hint and
            // policies.
            if (e.isSpacer())
                continue;
            for (const auto &p : e.props) {
                // The slot column describes a connection and not a property of the widget, so
                // there is nothing here to read back.
                if (p.first == QLatin1String("slot"))
                    continue;
                if (e.isLayout() && kGenericSkip.contains(p.first))
                    continue;   // covered by layouts()
                // The position in the property list makes the row tags differ where a key repeats,
                // as with the item cells: "win_conditon.item#7" is one possible tag.
                QTest::newRow(qPrintable(e.name + QLatin1Char('.') + p.first + QLatin1Char('#')
                                         + QString::number(e.props.indexOf(p))))
                    << e.name << p.first << p.second;
            }
        }
    }

    // Every property and caption of the table, read back from the widgets.
    void properties()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QObject *obj = findFormObject(window, name);
        QVERIFY(obj);
        // Null for a layout. The last branch works through obj for that reason, so it can compare
        // properties of layouts as well as of widgets.
        auto *w = qobject_cast<QWidget *>(obj);

        if (key.startsWith(QLatin1String("font."))) {
            // This is the font in effect, with anything inherited from parents mixed in, so a
            // parent's font can influence the attributes a widget does not set itself.
            const QFont f = w->font();
            if (key == QLatin1String("font.family"))
                QCOMPARE(f.family(), value);
            else if (key == QLatin1String("font.pointSize"))
                QCOMPARE(f.pointSize(), value.toInt());
            else if (key == QLatin1String("font.bold")) {
                QCOMPARE(f.bold(), value == QLatin1String("true"));
                // bold() is also true for weights between medium and bold. Comparing with 75 and
                // 50, Qt 5's values for bold and normal, pins the exact weight.
                QCOMPARE(f.weight(), value == QLatin1String("true") ? 75 : 50);
            } else if (key == QLatin1String("font.kerning"))
                QCOMPARE(f.kerning(), value == QLatin1String("true"));
            return;
        }
        if (key == QLatin1String("size")) {
            QCOMPARE(w->size(), parseSize(value));
        } else if (key == QLatin1String("sizePolicy")) {
            const QStringList pol = value.split(QLatin1Char(','));
            QCOMPARE(policyName(w->sizePolicy().horizontalPolicy()), pol.value(0));
            QCOMPARE(policyName(w->sizePolicy().verticalPolicy()), pol.value(1));
        } else if (key == QLatin1String("icon")) {
            auto *b = qobject_cast<QAbstractButton *>(w);
            // An icon entry on something that is no button fails even in a build without
            // resources, where the picture itself is not checked.
            QVERIFY(b);
#ifdef SKIRMIX_HAVE_RESOURCES
            QVERIFY2(!b->icon().isNull(), qPrintable(value));
#endif
        } else if (key == QLatin1String("windowIcon")) {
#ifdef SKIRMIX_HAVE_RESOURCES
            QVERIFY2(!w->windowIcon().isNull(), qPrintable(value));
#endif
        } else if (key == QLatin1String("pixmap")) {
            auto *l = qobject_cast<QLabel *>(w);
            QVERIFY(l);
            // A label shows either text or a picture, so leftover text would mean that the picture
            // was replaced.
            QVERIFY2(l->text().isEmpty(), "a picture label shows no text");
#ifdef SKIRMIX_HAVE_RESOURCES
            QVERIFY2(l->pixmap(Qt::ReturnByValue).isNull() == false, qPrintable(value));
#endif
        } else if (key == QLatin1String("palette")) {
            // The format is group.role=red,green,blue with ";" between entries.
            // "Disabled.Button=211,211,211" asks for the brush of the button role in the disabled
            // group and expects that gray.
            const QPalette pal = w->palette();
            const QMetaEnum groups = QMetaEnum::fromType<QPalette::ColorGroup>();
            const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
            for (const QString &entry : value.split(QLatin1Char(';'))) {
                const QString where = entry.section(QLatin1Char('='), 0, 0);
                const QStringList rgb = entry.section(QLatin1Char('='), 1).split(QLatin1Char(','));
                // The part before the dot names the colour group and the part after it the role;
                // both are turned into enum values through Qt's meta data.
                const auto group = QPalette::ColorGroup(groups.keyToValue(qPrintable(where.section(QLatin1Char('.'), 0, 0))));
                const auto role = QPalette::ColorRole(roles.keyToValue(qPrintable(where.section(QLatin1Char('.'), 1))));
                const QBrush brush = pal.brush(group, role);
                // The style is checked along with the colour, because a brush that paints nothing
                // has a colour too.
                QCOMPARE(brush.style(), Qt::SolidPattern);
                QCOMPARE(brush.color(), QColor(rgb.value(0).toInt(), rgb.value(1).toInt(), rgb.value(2).toInt()));
            }
        } else if (key == QLatin1String("tabTitle")) {
            // The page is looked up by widget, so the title is compared correctly wherever the
            // page sits in the tab bar.
            QCOMPARE(ui.tabWidget->tabText(ui.tabWidget->indexOf(w)), value);
        } else if (key == QLatin1String("items")) {
            auto *c = qobject_cast<QComboBox *>(w);
            QStringList items;
            for (int i = 0; i < c->count(); ++i)
                items << c->itemText(i);
            // Compares the whole list at once, so a missing, additional or reordered item fails as
            // well as a wrong text.
            QCOMPARE(items, value.split(QLatin1Char('|')));
        } else if (key == QLatin1String("columns") || key == QLatin1String("rows")) {
            auto *t = qobject_cast<QTableWidget *>(w);
            const QStringList want = value.split(QLatin1Char('|'));
            const bool cols = key == QLatin1String("columns");
            // With the count settled first, the loop below covers every header of the table and
            // cannot run past the last one.
            QCOMPARE(cols ? t->columnCount() : t->rowCount(), want.size());
            for (int i = 0; i < want.size(); ++i) {
                QTableWidgetItem *h = cols ? t->horizontalHeaderItem(i) : t->verticalHeaderItem(i);
                // A header that was never given an item is null and would show a number by
                // default, so it must not pass as a caption.
                QVERIFY(h);
                // Type 0 is QTableWidgetItem::Type, the type of a standard item.
                QCOMPARE(h->type(), 0);
                QCOMPARE(h->text(), want[i]);
            }
        } else if (key == QLatin1String("item")) {
            auto *t = qobject_cast<QTableWidget *>(w);
            // The parts are row, column, check state and text. "3,0,Unchecked,abc" means the cell
            // in row 3, column 0, with an empty check box and the text "abc".
            const QStringList p = value.split(QLatin1Char(','));
            QTableWidgetItem *item = t->item(p[0].toInt(), p[1].toInt());
            QVERIFY(item);
            QCOMPARE(item->type(), 0);
            // Taken from the whole value and not from p, so that commas inside the text are kept.
            QCOMPARE(item->text(), value.section(QLatin1Char(','), 3));
            // A cell without this role shows no check box at all, which is different from an
            // unchecked one; the empty third part asks for exactly that.
            const QVariant check = item->data(Qt::CheckStateRole);
            if (p[2].isEmpty())
                QVERIFY2(!check.isValid(), "no check state");
            else
                QCOMPARE(check.toInt(), int(p[2] == QLatin1String("Checked") ? Qt::Checked : Qt::Unchecked));
        } else if (key.startsWith(QLatin1String("attr."))) {
            auto *t = qobject_cast<QTableWidget *>(w);
            // "attr." has five characters. These settings belong to the header views of the table
            // and not to the table widget, so they are no properties that compareGenericProperty()
            // could find.
            const QString attr = key.mid(5);
            // isHidden() tells whether the header was hidden on purpose. isVisible() would be
            // false for every header here, as the window is not shown.
            if (attr == QLatin1String("horizontalHeaderVisible"))
                QCOMPARE(!t->horizontalHeader()->isHidden(), value == QLatin1String("true"));
            else if (attr == QLatin1String("verticalHeaderVisible"))
                QCOMPARE(!t->verticalHeader()->isHidden(), value == QLatin1String("true"));
            else if (attr == QLatin1String("horizontalHeaderDefaultSectionSize"))
                QCOMPARE(t->horizontalHeader()->defaultSectionSize(), value.toInt());
            else
                QFAIL(qPrintable(QStringLiteral("unknown attribute ") + attr));
        } else if (key == QLatin1String("raised")) {
            // Qt keeps sibling widgets in stacking order in children(), so the last widget found
            // there lies on top. Layouts are in the same list and are passed over.
            QWidget *top = nullptr;
            for (QObject *c : w->parentWidget()->children())
                if (c->isWidgetType())
                    top = static_cast<QWidget *>(c);
            QCOMPARE(top, w);
        } else {
            // Keys without a branch of their own go through the meta data, so a plain Bool, Int,
            // String, Size, enum or shortcut property needs no new code here.
            const QString diff = compareGenericProperty(obj, key, value);
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
        }
    }

    // The caption counts of the window, counted on the built widgets: all
    // group titles, label, button and check-box texts, with their empties.
    void captionCounts()
    {
        // These counts come from the widgets alone and then meet fixed numbers, so an error shared
        // by the table and the form cannot hide.
        int groups = 0, emptyGroups = 0, labels = 0, emptyLabels = 0;
        int buttons = 0, emptyButtons = 0, checks = 0, emptyChecks = 0;
        int tooltips = 0;
        for (QObject *o : namedFormObjects(window)) {
            if (auto *g = qobject_cast<QGroupBox *>(o)) {
                ++groups;
                // isEmpty() adds 1 or 0, so the empties are counted in the same pass.
                emptyGroups += g->title().isEmpty();
            } else if (auto *l = qobject_cast<QLabel *>(o)) {
                ++labels;
                emptyLabels += l->text().isEmpty();
            } else if (auto *c = qobject_cast<QCheckBox *>(o)) {
                ++checks;
                emptyChecks += c->text().isEmpty();
            } else if (auto *b = qobject_cast<QPushButton *>(o)) {
                ++buttons;
                emptyButtons += b->text().isEmpty();
            }
            // Stands apart from the chain above because tool tips are counted on widgets of any
            // class, not just on the four kinds with a caption counter.
            if (auto *w = qobject_cast<QWidget *>(o))
                tooltips += !w->toolTip().isEmpty();
        }
        QCOMPARE(groups, 63);
        QCOMPARE(emptyGroups, 8);
        QCOMPARE(labels, 236);
        QCOMPARE(emptyLabels, 26);
        QCOMPARE(buttons, 110);
        QCOMPARE(emptyButtons, 20);
        QCOMPARE(checks, 27);
        QCOMPARE(emptyChecks, 0);
        QCOMPARE(tooltips, 60);

        // The table lists 548 captions, 55 of them empty.
        const QList<FormCaption> caps = table.captions();
        // This 548 counts captions, with each part of a list and each cell on its own. That it
        // equals the number of named objects is a coincidence, so the two numbers change
        // independently.
        QCOMPARE(caps.size(), 548);
        QCOMPARE(int(std::count_if(caps.begin(), caps.end(), [](const FormCaption &c) { return c.text.isEmpty(); })), 55);
    }

    // The expected texts are the exact captions of the form, including unusual spellings such as
    // "Piller" and "Big Symbal 0" and the double space in "Airport  recover per 2s". Tidying one
    // here without changing the form makes its row fail.
    void spotCaptions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("label") << "label" << QStringLiteral("Kovrants比赛管理系统");
        QTest::newRow("label_version") << "label_version" << "1.0.0.1";
        QTest::newRow("label_14") << "label_14"
            << QStringLiteral("<html><head/><body><p><span style=\" color:#ff0000;\">红队总血量：</span></p></body></html>");
        QTest::newRow("label_22") << "label_22"
            << QStringLiteral("<html><head/><body><p><span style=\" color:#0055ff;\">蓝队总血量：</span></p></body></html>");
        QTest::newRow("label_arrowlight") << "label_arrowlight"
            << QStringLiteral("<html><head/><body><p><span style=\" font-weight:600;\">--</span></p></body></html>");
        QTest::newRow("label_105") << "label_105" << "Airport  recover per 2s";
        QTest::newRow("label_err_msg") << "label_err_msg" << QStringLiteral("错误：3号战车ID冲突！");
        QTest::newRow("label_err_msg_2") << "label_err_msg_2" << QStringLiteral("1号弹仓空");
        QTest::newRow("label_cur_time") << "label_cur_time" << "2016-01-01 22:22:22";
        QTest::newRow("label_n_7") << "label_n_7" << "Name:";
        QTest::newRow("label_32") << "label_32" << "Type:";
        QTest::newRow("label_33") << "label_33" << "Status:";
        QTest::newRow("label_31") << "label_31" << "HP:";
        // An empty text is a real expectation: the label exists in the form but starts without a
        // caption.
        QTest::newRow("label_50") << "label_50" << "";
        QTest::newRow("label_login_result") << "label_login_result" << "Please login...";
        QTest::newRow("label_67") << "label_67" << QStringLiteral("顺时针角度方向调整(单位：0.1度)：");
        QTest::newRow("airport_start_time_2") << "airport_start_time_2" << "Airport occupation time";
        QTest::newRow("peri_pillar") << "peri_pillar" << "Piller";
        QTest::newRow("bigbuff0") << "bigbuff0" << "Big Symbal 0";
        QTest::newRow("gb_8") << "gb_8" << "3";
        QTest::newRow("DebugOutPut") << "DebugOutPut" << QStringLiteral("Debug log 输出开关");
        QTest::newRow("test_airport_nactivation_red") << "test_airport_nactivation_red" << QStringLiteral("红失活");
        // The field has an input mask with a literal "0x" in front, and text() leaves unfilled
        // places out. That is why the untouched field reads "0x" and not an empty string.
        QTest::newRow("dev_PID") << "dev_PID" << "0x";
        QTest::newRow("BTN_KICK_OFF_3") << "BTN_KICK_OFF_3" << "";
        QTest::newRow("BTN_SHUTDOWN_10") << "BTN_SHUTDOWN_10" << "";
    }

    // A few captions of the window, written out independently of the table.
    void spotCaptions()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QObject *o = findFormObject(window, name);
        QVERIFY(o);
        // Stays empty for an object of any other class, so a row that names one would pass only if
        // it expected an empty text.
        QString got;
        if (auto *g = qobject_cast<QGroupBox *>(o))
            got = g->title();
        else if (auto *l = qobject_cast<QLabel *>(o))
            got = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(o))
            got = b->text();
        else if (auto *e = qobject_cast<QLineEdit *>(o))
            got = e->text();
        QCOMPARE(got, text);
    }

    // Positions are relative to the parent widget, in the order x, y, width, height. Moving a
    // group changes its own row and leaves the rows of the widgets inside it alone.
    void spotGeometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("groupBox_prepare") << "groupBox_prepare" << QRect(10, 0, 571, 81);
        QTest::newRow("BTN_PAUSE_RESUME") << "BTN_PAUSE_RESUME" << QRect(470, 30, 71, 31);
        QTest::newRow("gb_warning") << "gb_warning" << QRect(20, 670, 551, 151);
        QTest::newRow("island_peri") << "island_peri" << QRect(350, 100, 22, 22);
        QTest::newRow("label_pillar_heartbeat_5") << "label_pillar_heartbeat_5" << QRect(180, 120, 22, 22);
        QTest::newRow("label_118") << "label_118" << QRect(50, 120, 21, 16);
        QTest::newRow("groupBox_login") << "groupBox_login" << QRect(9, 9, 575, 131);
        QTest::newRow("BTN_SHOW_ROBOT_LOG") << "BTN_SHOW_ROBOT_LOG" << QRect(10, 80, 120, 39);
        QTest::newRow("pushButton_closeset") << "pushButton_closeset" << QRect(438, 30, 81, 39);
        QTest::newRow("win_conditon") << "win_conditon" << QRect(10, 26, 401, 192);
        QTest::newRow("selfcheck_default") << "selfcheck_default" << QRect(270, 600, 90, 31);
        QTest::newRow("widget") << "widget" << QRect(10, 20, 200, 116);
        QTest::newRow("magazine_start_time") << "magazine_start_time" << QRect(480, 180, 42, 16);
        QTest::newRow("spinBox_pillar") << "spinBox_pillar" << QRect(20, 321, 42, 31);
        QTest::newRow("BTN_BULLETS_APPEND_BLUE") << "BTN_BULLETS_APPEND_BLUE" << QRect(170, 360, 81, 31);
        QTest::newRow("test_airport_nactivation_blue") << "test_airport_nactivation_blue" << QRect(460, 70, 71, 39);
    }

    void spotGeometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        QWidget *w = get<QWidget>(name);
        QVERIFY(w);
        // Reads the geometry from the form as setupUi() left it, without showing the window.
        QCOMPARE(w->geometry(), rect);
    }

    // Which widgets start disabled; every other widget starts enabled.
    void initialEnabledStates()
    {
        // isEnabled() is false for a widget whose parent is disabled too, so the set has to name
        // widgets that are off for either reason.
        QSet<QString> disabled = {
            "edit_Msg", "BTN_STOP", "BTN_SEND_MSG", "pushButton_setlight_0", "pushButton_setlight_1",
            "pushButton_setlight_2", "pushButton_setlight_3", "pushButton_closeset",
            "bigbuff1_starttime", "bigbuff1_effective_time", "bigbuff1_restart_time",
            "bigbuff2_starttime", "bigbuff2_effective_time", "bigbuff2_restart_time",
            "bigbuff1_always_able", "bigbuff2_always_able", "need_swipe_card_1", "need_swipe_card_2",
            "win_conditon", "base_check", "moveup", "movedown",
            "spinBox_basehp", "spinBox_herohp", "spinBox_infantry", "spinBox_engineer",
            "sp_big_buff_interval", "sp_bullets_auto_append_count", "sp_bullets_append_interval",
            "sp_res_buff_value", "sp_base_max_offline_time", "cb_base_offline_timeout", "sb_notifyInterval",
            "btn_general_default", "btn_set_general_cfg", "airport_start_time", "airport_occupation_time",
            "airport_cooling_time", "pillar_start_time", "pillar_occupation_time", "pillar_cooling_time",
            "airport_start_recover_hp", "airport_recover_hp_per_second", "magazine_start_time"};
        // The unchecked self-check group disables everything inside it.
        for (QWidget *w : ui.selfcheck->findChildren<QWidget *>())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
                disabled.insert(w->objectName());
        // The names added above come from the built group itself. This fixed number keeps the test
        // meaningful if check boxes were to move out of the group.
        QCOMPARE(ui.selfcheck->findChildren<QCheckBox *>().size(), 10);
        // Qt's inner widgets, such as the line edit inside a spin box, are filtered out by
        // namedFormObjects() and need no entry in the set.
        for (QObject *o : namedFormObjects(window)) {
            auto *w = qobject_cast<QWidget *>(o);
            if (!w)
                continue;
            // Exactly one of the two may hold: enabled, or listed as disabled. A widget that is
            // listed but enabled fails just like one that is disabled but not listed.
            QVERIFY2(w->isEnabled() != disabled.contains(w->objectName()), qPrintable(w->objectName()));
        }
    }

    // Checkable widgets and their initial check states.
    void initialCheckStates()
    {
        const QSet<QString> checked = {"cb_hide_hp_change", "need_swipe_card_1", "need_swipe_card_2",
                                       "base_check", "cb_base_offline_timeout"};
        // These buttons can be checked, yet none of them starts checked, which the loop tests for
        // all push buttons.
        const QSet<QString> checkableButtons = {"BTN_PAUSE_RESUME", "BTN_RECORD", "pushButton_setlight_0",
                                                "pushButton_setlight_1", "pushButton_setlight_2",
                                                "pushButton_setlight_3", "pushButton_closeset"};
        for (QObject *o : namedFormObjects(window)) {
            if (auto *c = qobject_cast<QCheckBox *>(o)) {
                // Compares both ways, so a check box that starts checked without being in the set
                // fails too.
                QVERIFY2(c->isChecked() == checked.contains(c->objectName()), qPrintable(c->objectName()));
                QVERIFY2(!c->isTristate(), qPrintable(c->objectName()));
            } else if (auto *b = qobject_cast<QPushButton *>(o)) {
                QVERIFY2(b->isCheckable() == checkableButtons.contains(b->objectName()), qPrintable(b->objectName()));
                QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
            } else if (auto *g = qobject_cast<QGroupBox *>(o)) {
                // The self-check group is the one group box with a check box in its title.
                QVERIFY2(g->isCheckable() == (g == ui.selfcheck), qPrintable(g->objectName()));
                // The group starts unchecked, which is why initialEnabledStates() expects
                // everything inside it to be disabled.
                QVERIFY(!g->isCheckable() || !g->isChecked());
            }
        }
    }

    // One row for each spin box, 37 in all, the number spinBoxCount() finds in the window. A new
    // spin box needs a row here and a new number there. The loops cover boxes that share the same
    // limits and default.
    void spinRanges_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("value");
        QTest::newRow("lineEdit_prepareTime") << "lineEdit_prepareTime" << 0 << 10000 << 180;
        QTest::newRow("game_duration") << "game_duration" << 1 << 1000 << 420;
        for (const char *n : {"bigbuff1_starttime", "bigbuff1_effective_time", "bigbuff1_restart_time",
                              "bigbuff2_starttime", "bigbuff2_effective_time", "bigbuff2_restart_time"})
            QTest::newRow(n) << n << 0 << 10000 << 0;
        for (const char *n : {"spinBox", "spinBox_2", "spinBox_3", "spinBox_4", "spinBox_5", "spinBox_6",
                              "selfcheck_duration", "spinBox_pillar"})
            QTest::newRow(n) << n << 0 << 99 << 0;
        QTest::newRow("spinBox_basehp") << "spinBox_basehp" << 0 << 1000000 << 10000;
        QTest::newRow("spinBox_herohp") << "spinBox_herohp" << 0 << 1000000 << 5000;
        QTest::newRow("spinBox_infantry") << "spinBox_infantry" << 0 << 1000000 << 1500;
        QTest::newRow("spinBox_engineer") << "spinBox_engineer" << 0 << 1000000 << 2000;
        QTest::newRow("direction_adjust") << "direction_adjust" << 0 << 3600 << 0;
        QTest::newRow("sp_big_buff_interval") << "sp_big_buff_interval" << 1 << 3000 << 15;
        QTest::newRow("sp_bullets_auto_append_count") << "sp_bullets_auto_append_count" << 1 << 20000 << 100;
        QTest::newRow("sp_bullets_append_interval") << "sp_bullets_append_interval" << 1 << 300 << 30;
        QTest::newRow("sp_res_buff_value") << "sp_res_buff_value" << 1 << 20000 << 150;
        // The lower limit is 5 here and not 0 or 1; offlineTimeCorrectsToNearest() builds on that
        // limit and on the default of 10.
        QTest::newRow("sp_base_max_offline_time") << "sp_base_max_offline_time" << 5 << 300 << 10;
        QTest::newRow("sb_notifyInterval") << "sb_notifyInterval" << 1 << 10000 << 100;
        for (const char *n : {"airport_start_time", "airport_occupation_time", "airport_cooling_time",
                              "pillar_start_time", "pillar_occupation_time", "pillar_cooling_time",
                              "airport_start_recover_hp", "airport_recover_hp_per_second", "magazine_start_time"})
            QTest::newRow(n) << n << 0 << 1000 << 0;
        QTest::newRow("sp_append_bullets") << "sp_append_bullets" << 0 << 999999999 << 100;
    }

    // Ranges and defaults of all 37 spin boxes; values outside the range
    // are clamped to it.
    void spinRanges()
    {
        QFETCH(QString, name);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, value);
        auto *s = get<QSpinBox>(name);
        QVERIFY(s);
        QCOMPARE(s->minimum(), min);
        QCOMPARE(s->maximum(), max);
        QCOMPARE(s->value(), value);
        // The values are changed from here on, so a separate form is used and the shared window
        // keeps its defaults for the other tests.
        QWidget fresh;
        Ui::SkirmixServerClass freshUi;
        freshUi.setupUi(&fresh);
        auto *t = qobject_cast<QSpinBox *>(findFormObject(&fresh, name));
        // For a range from 5 to 300, the steps are 4, which becomes 5, then 300, which is kept,
        // then 301, which becomes 300. setValue() works on disabled boxes too, so they need not be
        // enabled first.
        t->setValue(min - 1);
        QCOMPARE(t->value(), min);
        t->setValue(max);
        QCOMPARE(t->value(), max);
        // Guards max + 1 against signed overflow. The largest maximum in the table is 999999999,
        // so the step runs for all present rows.
        if (max < INT_MAX) {
            t->setValue(max + 1);
            QCOMPARE(t->value(), max);
        }
    }

    void spinBoxCount()
    {
        // Searches by class and not by name, so a spin box without an object name would be counted
        // as well.
        QCOMPARE(window->findChildren<QSpinBox *>().size(), 37);
    }

    // A typed value below the range of the base offline time becomes the
    // nearest bound when editing ends.
    void offlineTimeCorrectsToNearest()
    {
        QWidget fresh;
        Ui::SkirmixServerClass freshUi;
        freshUi.setupUi(&fresh);
        QSpinBox *s = freshUi.sp_base_max_offline_time;
        // The box starts disabled, and a disabled widget ignores key presses.
        s->setEnabled(true);
        QCOMPARE(s->correctionMode(), QAbstractSpinBox::CorrectToNearestValue);
        // Without keyboard tracking, the value does not follow the typing; it changes when editing
        // ends. The checks on either side of the Return key show both states.
        QVERIFY(!s->keyboardTracking());
        QCOMPARE(s->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QLineEdit *edit = s->findChild<QLineEdit *>();
        QVERIFY(edit);
        // Selects the default 10 so that the typed digit replaces it instead of being added to it.
        edit->selectAll();
        QTest::keyClicks(s, QStringLiteral("4"));
        // The 4 is accepted as text although it is below 5, because it could be the beginning of a
        // valid number such as 40.
        QCOMPARE(edit->text(), QStringLiteral("4"));
        QCOMPARE(s->value(), 10);   // keyboard tracking is off: nothing yet
        QTest::keyClick(s, Qt::Key_Return);
        // Return ends the editing and the text is corrected to the nearest bound, so 4 becomes 5.
        // The other correction mode would go back to the previous value, 10.
        QCOMPARE(s->value(), 5);
        QCOMPARE(freshUi.sb_notifyInterval->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    }

    void winConditionTable()
    {
        QTableWidget *t = ui.win_conditon;
        QCOMPARE(t->columnCount(), 2);
        QCOMPARE(t->rowCount(), 5);
        QVERIFY(!t->isEnabled());
        // In row order. The second column holds the row's number as text, so the name at position
        // 3 belongs to the id "3".
        const QStringList names = {QStringLiteral("基地被摧毁"), QStringLiteral("可移动机器人被团灭"),
                                   QStringLiteral("比赛时间到，基地与机器人剩余血量"),
                                   QStringLiteral("比赛时间到，机器人剩余血量"),
                                   QStringLiteral("比赛时间到，判断基地血量")};
        for (int row = 0; row < 5; ++row) {
            QCOMPARE(t->item(row, 0)->text(), names[row]);
            QCOMPARE(t->item(row, 1)->text(), QString::number(row));
            // The fourth condition starts unchecked, the other four checked.
            QCOMPARE(t->item(row, 0)->checkState(), row == 3 ? Qt::Unchecked : Qt::Checked);
            QVERIFY(t->item(row, 0)->flags() & Qt::ItemIsUserCheckable);
            // The id cell must not have a check state at all, or it would show a second check box
            // in the row.
            QVERIFY(!t->item(row, 1)->data(Qt::CheckStateRole).isValid());
            QCOMPARE(t->verticalHeaderItem(row)->text(), QStringLiteral("新建行"));
        }
        // Both headers are hidden, but their texts are set all the same and remain part of the
        // form's captions.
        QCOMPARE(t->horizontalHeaderItem(0)->text(), QStringLiteral("win_conditon"));
        QCOMPARE(t->horizontalHeaderItem(1)->text(), QStringLiteral("id"));
        QVERIFY(t->horizontalHeader()->isHidden());
        QVERIFY(t->verticalHeader()->isHidden());
        QCOMPARE(t->horizontalHeader()->defaultSectionSize(), 400);
        QVERIFY(!t->showGrid());
        QCOMPARE(t->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(t->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(t->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectItems);
        QVERIFY(!t->isSortingEnabled());
    }

    // Toggling a condition's check box changes its cell, which the window
    // hears through cellChanged.
    void winConditionToggleReportsCell()
    {
        QWidget fresh;
        Ui::SkirmixServerClass freshUi;
        freshUi.setupUi(&fresh);
        QTableWidget *t = freshUi.win_conditon;
        t->setEnabled(true);
        // Created after setupUi(), so the cells written during the setup are not among the
        // recorded signals.
        QSignalSpy spy(t, &QTableWidget::cellChanged);
        // Row 3 is the one that starts unchecked. Setting a state the cell already has would
        // change nothing and send no signal.
        t->item(3, 0)->setCheckState(Qt::Checked);
        QCOMPARE(spy.count(), 1);
        // The arguments of cellChanged are the row and then the column.
        QCOMPARE(spy.at(0).at(0).toInt(), 3);
        QCOMPARE(spy.at(0).at(1).toInt(), 0);
    }

    // retranslateUi turns sorting off while it writes the cells and restores
    // the flag, so the rows keep their order.
    void retranslateKeepsRowOrderAndSorting_data()
    {
        QTest::addColumn<bool>("sorting");
        QTest::newRow("sorting on") << true;
        QTest::newRow("sorting off") << false;
    }

    void retranslateKeepsRowOrderAndSorting()
    {
        QFETCH(bool, sorting);
        QWidget fresh;
        Ui::SkirmixServerClass freshUi;
        freshUi.setupUi(&fresh);
        QTableWidget *t = freshUi.win_conditon;
        const QStringList names = {QStringLiteral("基地被摧毁"), QStringLiteral("可移动机器人被团灭"),
                                   QStringLiteral("比赛时间到，基地与机器人剩余血量"),
                                   QStringLiteral("比赛时间到，机器人剩余血量"),
                                   QStringLiteral("比赛时间到，判断基地血量")};
        // Rows in some other order, as the settings load leaves them.
        const QStringList other = {"e", "d", "c", "b", "a"};
        for (int row = 0; row < 5; ++row)
            t->item(row, 0)->setText(other[row]);
        if (sorting) {
            // The indicator comes first because switching sorting on sorts at once, by the column
            // and direction the header holds at that moment. The row with "a" and the id 4 moves
            // to the top.
            t->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
            t->setSortingEnabled(true);
        }
        // With sorting active while the cells are written, a row could move after its first text,
        // and the next text would land in another row.
        freshUi.retranslateUi(&fresh);
        QCOMPARE(t->isSortingEnabled(), sorting);
        // Every row still carries its own name and id: writing the texts did
        // not move a row half-way through.
        QStringList ids;
        for (int row = 0; row < 5; ++row) {
            // With sorting on, the names decide the final order, so the row number says nothing
            // about the content. The id in the same row tells which name has to stand beside it.
            const int id = t->item(row, 1)->text().toInt();
            QCOMPARE(t->item(row, 0)->text(), names.value(id));
            ids << t->item(row, 1)->text();
        }
        // Without sorting nothing may move, so the ids must read 0 to 4 from top to bottom.
        if (!sorting)
            QCOMPARE(ids, QStringList({"0", "1", "2", "3", "4"}));
    }

    // A page moved to another index before the texts are set still gets its
    // own title.
    void tabTitleFollowsItsPage()
    {
        QWidget fresh;
        Ui::SkirmixServerClass freshUi;
        freshUi.setupUi(&fresh);
        QTabWidget *tw = freshUi.tabWidget;
        // removeTab() takes the page out of the bar without deleting it, so the same widget can be
        // inserted again at index 0. The other pages then follow from index 1.
        tw->removeTab(tw->indexOf(freshUi.tab_4));
        tw->insertTab(0, freshUi.tab_4, QStringLiteral("moved"));
        // Has to find the index of each page by its widget. With fixed indices, the moved page
        // would get the title "Operations".
        freshUi.retranslateUi(&fresh);
        QCOMPARE(tw->tabText(0), QStringLiteral("配置"));
        QCOMPARE(tw->tabText(1), QStringLiteral("Operations"));
        // The window later removes every page but the first.
        while (tw->count() > 1)
            tw->removeTab(1);
        QCOMPARE(tw->currentWidget(), freshUi.tab_4);
        // The page still has a parent, so it is deleted together with the form and pointers to it
        // stay valid until then.
        QVERIFY(freshUi.tab->parent());   // removed pages live on
    }

    // The window keeps only the first page in the tab bar; the widgets of
    // the other pages live on and keep their values.
    void removedPagesLiveOn()
    {
        QWidget fresh;
        Ui::SkirmixServerClass freshUi;
        freshUi.setupUi(&fresh);
        QTabWidget *tw = freshUi.tabWidget;
        // Removing index 1 moves the later pages down by one, so the same index is used until the
        // first page is left alone.
        while (tw->count() > 1)
            tw->removeTab(1);
        QCOMPARE(tw->count(), 1);
        QCOMPARE(tw->currentIndex(), 0);
        QCOMPARE(tw->currentWidget(), freshUi.Operations);
        QCOMPARE(tw->tabText(0), QStringLiteral("Operations"));
        for (QWidget *page : {freshUi.Config, freshUi.tab, freshUi.tab_2, freshUi.tab_3, freshUi.tab_4}) {
            // Both must hold: the page is gone from the tab bar, and it is still somewhere below
            // the window in the widget tree.
            QCOMPARE(tw->indexOf(page), -1);
            QVERIFY(fresh.isAncestorOf(page));
        }
        QCOMPARE(freshUi.game_duration->value(), 420);
        QCOMPARE(freshUi.sb_notifyInterval->minimum(), 1);
        QCOMPARE(freshUi.sb_notifyInterval->maximum(), 10000);
        QCOMPARE(freshUi.win_conditon->item(2, 1)->text(), QStringLiteral("2"));
        // The lookup by name follows the object tree and not the tab bar, so removing pages must
        // not change what it finds.
        QCOMPARE(findFormObject(&fresh, QStringLiteral("selfcheck_rfid")), freshUi.selfcheck_rfid);
    }

    void comboBoxes()
    {
        for (QComboBox *c : {ui.blood_follow_id, ui.blood_target_id}) {
            QCOMPARE(c->count(), 10);
            // The texts run from "1" to "10" while the indices start at 0, so the entry at index i
            // stands for the number i + 1.
            for (int i = 0; i < 10; ++i)
                QCOMPARE(c->itemText(i), QString::number(i + 1));
        }
        // These two lists start without entries; the form supplies none of its own.
        QCOMPARE(ui.cb_divisions->count(), 0);
        QCOMPARE(ui.cb_ifcfg->count(), 0);
        QWidget fresh;
        Ui::SkirmixServerClass freshUi;
        freshUi.setupUi(&fresh);
        // The list is limited to 64 entries, and a combo box ignores what is added beyond its
        // limit, so the last 6 of the 70 are dropped without an error.
        for (int i = 0; i < 70; ++i)
            freshUi.cb_divisions->addItem(QString::number(i));
        QCOMPARE(freshUi.cb_divisions->count(), 64);
        QCOMPARE(freshUi.cb_divisions->sizeAdjustPolicy(), QComboBox::AdjustToContentsOnFirstShow);
    }

    void lineEdits()
    {
        QCOMPARE(ui.lineEdit_pwd->echoMode(), QLineEdit::Password);
        QCOMPARE(ui.lineEdit_pwd->maxLength(), 64);
        QCOMPARE(ui.lineEdit_user->maxLength(), 128);
        QCOMPARE(ui.lineEdit_user->placeholderText(), QStringLiteral("Input user name"));
        QCOMPARE(ui.lineEdit_pwd->placeholderText(), QStringLiteral("Input password"));
        QCOMPARE(ui.dev_VID->placeholderText(), QString());
        // Only the presence of a text is required for these two fields, so a different default
        // does not break the test.
        QVERIFY(!ui.linelocalweb->text().isEmpty());
        QVERIFY(!ui.linelocalweb2->text().isEmpty());
        // Beginning and end are fixed, the part between them is left open.
        QVERIFY(ui.label_4->text().startsWith(QStringLiteral("示例：")));
        QVERIFY(ui.label_4->text().endsWith(QStringLiteral(":3005")));
    }

    // The device identifier fields read "0x" and four hexadecimal digits;
    // other characters are refused and missing places show 0.
    void hexMasks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("dev_VID") << "dev_VID";
        QTest::newRow("dev_PID") << "dev_PID";
    }

    void hexMasks()
    {
        QFETCH(QString, name);
        QWidget fresh;
        Ui::SkirmixServerClass freshUi;
        freshUi.setupUi(&fresh);
        auto *e = qobject_cast<QLineEdit *>(findFormObject(&fresh, name));
        // The C++ string stands for the mask \0\xHHHH;0. The backslashes make 0 and x literal, as
        // both have a meaning of their own in a mask; each H takes a hexadecimal digit, and the
        // part after the semicolon sets the filler for empty places to 0.
        QCOMPARE(e->inputMask(), QStringLiteral("\\0\\xHHHH;0"));
        e->clear();
        // The first two positions are the fixed "0x", so typing starts at the first of the four
        // places.
        e->setCursorPosition(2);
        // z, G and q are no hexadecimal digits and are refused without using up a place. 1 and 2
        // are taken, and the two open places show the filler, which gives "0x1200".
        QTest::keyClicks(e, QStringLiteral("zG1q2"));
        QCOMPARE(e->displayText(), QStringLiteral("0x1200"));
        // Continues at the third place. The letters keep the case in which they were typed.
        QTest::keyClicks(e, QStringLiteral("aF"));
        QCOMPARE(e->displayText(), QStringLiteral("0x12aF"));
        // With all four places filled, text() has no filler to leave out and equals the displayed
        // text.
        QCOMPARE(e->text(), QStringLiteral("0x12aF"));
    }

    // Labels that show names and areas from outside show them as text,
    // never as markup.
    void outsideTextIsPlain()
    {
        // With the ten numbered name labels added by the loop, 15 labels are checked.
        QStringList names = {"label_r_name", "label_b_name", "label_r_area", "label_b_area", "label_byterate"};
        for (int i = 1; i <= 10; ++i)
            names << QStringLiteral("label_name_%1").arg(i);
        for (const QString &n : names) {
            auto *l = get<QLabel>(n);
            QVERIFY(l);
            // The default format guesses whether a text is markup, so a name with tags in it would
            // be rendered. The format has to be set on each of these labels for the tags to appear
            // as typed.
            QCOMPARE(l->textFormat(), Qt::PlainText);
        }
    }

    // The looks: 50 green buttons, the red and blue buttons, the team panel
    // and base-bar colours.
    void looks()
    {
        // The rule has to open the style sheet, since startsWith() is used. A button that merely
        // contains it further on is not counted.
        const QString greenRule = QStringLiteral("QPushButton{background-color: rgb(49, 216, 132)}");
        int green = 0;
        for (QPushButton *b : window->findChildren<QPushButton *>())
            green += b->styleSheet().startsWith(greenRule);
        QCOMPARE(green, 50);
        // The odd spaces before the semicolons are part of the looks and have to match exactly.
        // contains() leaves room for other rules around them.
        for (QPushButton *b : {ui.BTN_RED_WIN, ui.red_warning_1, ui.red_warning_2})
            QVERIFY(b->styleSheet().contains(QStringLiteral("background-color: rgb(240, 73, 8) ;color:white ;")));
        for (QPushButton *b : {ui.BTN_BLUE_WIN, ui.blue_warning_1, ui.blue_warning_2})
            QVERIFY(b->styleSheet().contains(QStringLiteral("background-color: rgb(17, 103, 188) ;color:white ;")));
        QVERIFY(ui.gb_A->styleSheet().contains(QStringLiteral("#FC0000")));
        QVERIFY(ui.gb_B->styleSheet().contains(QStringLiteral("#1270CC")));
        QVERIFY(ui.pb_base_A->styleSheet().contains(QStringLiteral("#FC0000")));
        // The bar's blue, #1570CC, differs in one digit from the #1270CC of the panel gb_B. The
        // next check makes sure that the two were not mixed up.
        QVERIFY(ui.pb_base_B->styleSheet().contains(QStringLiteral("#1570CC")));
        QVERIFY(!ui.pb_base_B->styleSheet().contains(QStringLiteral("#1270CC")));
        // The centred text belongs to the bar's look and not to the panel's, although both share
        // the same red.
        QVERIFY(ui.pb_base_A->styleSheet().contains(QStringLiteral("text-align:center;")));
        QVERIFY(!ui.gb_A->styleSheet().contains(QStringLiteral("text-align")));
        QCOMPARE(ui.label_A->styleSheet(), QStringLiteral("color:red"));
        QCOMPARE(ui.label_B->styleSheet(), QStringLiteral("color:blue"));
        QCOMPARE(ui.label_cur_time->styleSheet(),
                 QStringLiteral("color:rgb(0,95,0);background-color:lightgray;border-radius:5px;"));
        QCOMPARE(ui.groupBox_left->styleSheet(), QStringLiteral("QGroupBox{border:none}"));
        for (QGroupBox *g : {ui.groupBox_2, ui.gb_red, ui.gb_blue})
            QVERIFY(g->styleSheet().contains(
                QStringLiteral("border:1px solid lightgray;background-color: transparent; border-radius: 5px;margin-top: 10px;")));
        QVERIFY(ui.gb_red->styleSheet().contains(QStringLiteral("QLabel{color:red;}QPushButton{color:red;}")));
        QVERIFY(ui.gb_blue->styleSheet().contains(QStringLiteral("QLabel{color:blue;}QPushButton{color:blue;}")));
        const QString tabs = ui.tabWidget->styleSheet();
        for (const char *part : {"margin: 0px,0px,0px,0px;", "QTabBar::tab:!selected", "background: transparent #e5e5e5;",
                                 "rgb(198,95,0)", "#6593cf"})
            QVERIFY2(tabs.contains(QString::fromUtf8(part)), part);
        // These two buttons are left without any style sheet of their own.
        QCOMPARE(ui.BTN_BULLETS_APPEND_RED->styleSheet(), QString());
        QCOMPARE(ui.test_pillar_red->styleSheet(), QString());
        // Qt replaces %v with the current value, so the bar reads "500/1000" at its starting value
        // of 500. The number after the slash is fixed text and does not follow the maximum.
        QCOMPARE(ui.pb_3->format(), QStringLiteral("%v/1000"));
        QCOMPARE(ui.pb_base_B->format(), QStringLiteral("%v/10000"));
    }

    // Robot box 8 has a fourth caption and a shorter shutdown button; box 10
    // has no minimum width on its status label.
    void robotBoxes()
    {
        int r, c, rs, cs;
        QVERIFY(gridPosition(ui.gridLayout_15, ui.label_50, &r, &c, &rs, &cs));
        // The point serves as a pair of row and column, so one comparison covers both.
        QCOMPARE(QPoint(r, c), QPoint(3, 0));
        QVERIFY(gridPosition(ui.gridLayout_15, ui.BTN_SHUTDOWN_8, &r, &c, &rs, &cs));
        // The rectangle packs four numbers into one comparison: x is the column, y the row, width
        // the column span and height the row span. The button of box 8 starts in row 3 and spans 2
        // rows; that of box 1 starts in row 2 and spans 3, so both end in row 4.
        QCOMPARE(QRect(c, r, cs, rs), QRect(2, 3, 1, 2));
        QVERIFY(gridPosition(ui.gridLayout_1, ui.BTN_SHUTDOWN_1, &r, &c, &rs, &cs));
        QCOMPARE(QRect(c, r, cs, rs), QRect(2, 2, 1, 3));
        QCOMPARE(ui.label_status_10->minimumWidth(), 0);
        QCOMPARE(ui.label_status_9->minimumWidth(), 121);
        for (int n = 1; n <= 10; ++n) {
            auto *box = get<QGroupBox>(QStringLiteral("gb_%1").arg(n));
            // Boxes 1 to 5 belong to gb_A and boxes 6 to 10 to gb_B.
            QCOMPARE(box->parentWidget(), n <= 5 ? ui.gb_A : ui.gb_B);
            QGridLayout *panel = n <= 5 ? ui.gridLayout_11 : ui.gridLayout_2;
            QVERIFY(gridPosition(panel, box, &r, &c, &rs, &cs));
            // The first panel uses rows 0 to 4 and the second rows 1 to 5: box 5 is in row 4, box
            // 6 in row 1 and box 10 in row 5. None of the numbered boxes is in row 0 of the second
            // panel.
            QCOMPARE(r, n <= 5 ? n - 1 : n - 5);
            auto *pb = get<QProgressBar>(QStringLiteral("pb_%1").arg(n));
            QCOMPARE(pb->minimum(), 0);
            QCOMPARE(pb->maximum(), 1000);
            // Half of the maximum is the design value; the bars show it until the program sets
            // another.
            QCOMPARE(pb->value(), 500);
            QCOMPARE(pb->alignment(), Qt::AlignCenter);
            // %1 is filled with the box number, so box 3 checks BTN_KICK_OFF_3 and BTN_SHUTDOWN_3.
            for (const char *b : {"BTN_KICK_OFF_%1", "BTN_SHUTDOWN_%1"}) {
                auto *btn = get<QPushButton>(QString::fromLatin1(b).arg(n));
                QVERIFY(btn->isFlat());
                QCOMPARE(btn->maximumSize(), QSize(32, 32));
                QCOMPARE(btn->iconSize(), QSize(32, 32));
            }
        }
    }

    // Checking the self-check group enables all its fields at once;
    // unchecking disables them again.
    void selfcheckGroupSwitchesItsFields()
    {
        QWidget fresh;
        Ui::SkirmixServerClass freshUi;
        freshUi.setupUi(&fresh);
        // groupBox_29 is a group inside the group, so the switch is also tested on a nested
        // container.
        const QList<QWidget *> fields = {freshUi.selfcheck_duration, freshUi.selfcheck_robot_type,
                                         freshUi.selfcheck_client, freshUi.selfcheck_wifi,
                                         freshUi.selfcheck_peripheral, freshUi.groupBox_29,
                                         freshUi.selfcheck_striker, freshUi.selfcheck_rfid};
        for (QWidget *w : fields)
            QVERIFY(!w->isEnabled());
        // A checkable group box enables its children when it is checked. A field that was also
        // disabled on its own would stay off, so this proves that none of them was.
        freshUi.selfcheck->setChecked(true);
        for (QWidget *w : fields)
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        freshUi.selfcheck->setChecked(false);
        for (QWidget *w : fields)
            QVERIFY(!w->isEnabled());
    }

    void islandIndicatorStacksOnTop()
    {
        QWidget *top = nullptr;
        for (QObject *c : ui.groupBox_34->children())
            if (c->isWidgetType())
                top = static_cast<QWidget *>(c);
        // The same stacking check as for the key "raised" in properties(), written out for this
        // widget so that it does not depend on the table having that entry.
        QCOMPARE(top, ui.island_peri);
        QCOMPARE(ui.island_peri->parentWidget(), ui.groupBox_34);
    }

    void fonts()
    {
        // family() returns the name that was asked for, not the font the system found for it, so
        // the test does not need these fonts to be installed.
        QCOMPARE(ui.label->font().family(), QStringLiteral("Agency FB"));
        QCOMPARE(ui.label->font().pointSize(), 20);
        QVERIFY(ui.label->font().bold());
        QCOMPARE(ui.label_countdown_game->font().pointSize(), 50);
        QCOMPARE(ui.label_A->font().family(), QStringLiteral("微软雅黑"));
        QCOMPARE(ui.label_cur_time->font().family(), QStringLiteral("Arial"));
        // 50 is the normal weight in Qt 5, so this label is explicitly not bold.
        QCOMPARE(ui.label_cur_time->font().weight(), 50);
        QVERIFY(!ui.label_34->font().kerning());
        QVERIFY(!ui.gb_Control->font().bold());
        QVERIFY(ui.gb_A->font().bold());
    }

    // Spacing and margins of some layouts, written out here rather than read
    // from the form table. A margin of -1 is the style's default: the child
    // margin of the widget that carries the layout, or 0 for a layout nested
    // in another layout.
    void layoutSpotChecks_data()
    {
        // Two spacings and four margins, in the order left, top, right, bottom. gridLayout_27 thus
        // has 6 between columns, 0 between rows, a left margin of 5 and no other margins.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("hSpacing");
        QTest::addColumn<int>("vSpacing");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("bottom");
        QTest::newRow("gridLayout_10") << "gridLayout_10" << 6 << 6 << 11 << 11 << 11 << 11;
        QTest::newRow("gridLayout_27") << "gridLayout_27" << 6 << 0 << 5 << 0 << 0 << 0;
        QTest::newRow("gridLayout_28") << "gridLayout_28" << 6 << 0 << 5 << 0 << 5 << 9;
        QTest::newRow("gridLayout") << "gridLayout" << 6 << 0 << 11 << 11 << 11 << 11;
        QTest::newRow("gridLayout_11") << "gridLayout_11" << 6 << 0 << -1 << 0 << -1 << 2;
        QTest::newRow("gridLayout_2") << "gridLayout_2" << 6 << 0 << -1 << 0 << -1 << 2;
        QTest::newRow("gridLayout_1") << "gridLayout_1" << 6 << 6 << 11 << 11 << 11 << 11;
        QTest::newRow("gridLayout_21") << "gridLayout_21" << 6 << 0 << -1 << 4 << 4 << 4;
        QTest::newRow("gridLayout_34") << "gridLayout_34" << 6 << 6 << -1 << 4 << -1 << -1;
        QTest::newRow("gridLayout_40") << "gridLayout_40" << 6 << 6 << -1 << 4 << -1 << 4;
        QTest::newRow("gridLayout_39") << "gridLayout_39" << 6 << 6 << -1 << 4 << -1 << 4;
        // Box layouts have a single spacing. The test compares the first column for them, and the
        // second repeats the number to fill the row.
        QTest::newRow("horizontalLayout") << "horizontalLayout" << 6 << 6 << -1 << 6 << -1 << 6;
        QTest::newRow("verticalLayout_2") << "verticalLayout_2" << 6 << 6 << -1 << -1 << -1 << -1;
        QTest::newRow("verticalLayout_3") << "verticalLayout_3" << 6 << 6 << -1 << -1 << -1 << -1;
    }

    void layoutSpotChecks()
    {
        QFETCH(QString, name);
        QFETCH(int, hSpacing);
        QFETCH(int, vSpacing);
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, right);
        QFETCH(int, bottom);
        auto *layout = qobject_cast<QLayout *>(findFormObject(window, name));
        QVERIFY(layout);
        if (auto *g = qobject_cast<QGridLayout *>(layout)) {
            QCOMPARE(g->horizontalSpacing(), hSpacing);
            QCOMPARE(g->verticalSpacing(), vSpacing);
        } else {
            // Reached by the box layouts, for which vSpacing is not used.
            QCOMPARE(layout->spacing(), hSpacing);
        }
        QWidget *host = layout->parentWidget();
        // True for the main layout of a widget and false for a nested one, whose host reports the
        // outer layout. It decides what -1 stands for.
        const bool onWidget = host && host->layout() == layout;
        // Values from 0 upwards are taken literally, so 0 really means no margin. For
        // gridLayout_11 with -1, 0, -1, 2, top and bottom must be 0 and 2, while left and right
        // are asked from the style.
        const auto expect = [&](int v, QStyle::PixelMetric pm) {
            if (v >= 0)
                return v;
            return onWidget ? host->style()->pixelMetric(pm, nullptr, host) : 0;
        };
        const QMargins m = layout->contentsMargins();
        QCOMPARE(m.left(), expect(left, QStyle::PM_LayoutLeftMargin));
        QCOMPARE(m.top(), expect(top, QStyle::PM_LayoutTopMargin));
        QCOMPARE(m.right(), expect(right, QStyle::PM_LayoutRightMargin));
        QCOMPARE(m.bottom(), expect(bottom, QStyle::PM_LayoutBottomMargin));
    }

    // The first red warning button carries its own palette: white text on
    // its orange-red, and light gray behind the text when disabled.
    void warningButtonPalette()
    {
        const QPalette pal = ui.red_warning_1->palette();
        const QColor white(255, 255, 255), red(240, 73, 8), gray(211, 211, 211);
        // Goes through all three colour groups, so a role that was set for the active state and
        // forgotten for the inactive one is found.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
                // The brush style is checked first, because a brush that paints nothing can still
                // report a colour.
                QCOMPARE(pal.brush(g, r).style(), Qt::SolidPattern);
                QCOMPARE(pal.color(g, r), white);
            }
            for (QPalette::ColorRole r : {QPalette::Button, QPalette::Base, QPalette::Window}) {
                QCOMPARE(pal.brush(g, r).style(), Qt::SolidPattern);
                // The background roles change to gray in the disabled group alone, while the text
                // roles above stay white in all three.
                QCOMPARE(pal.color(g, r), g == QPalette::Disabled ? gray : red);
            }
        }
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests. The .moc file is
// included afterwards because the class with Q_OBJECT is defined in this source file, and its
// generated code needs the full definition.
QTEST_MAIN(FormGoldenTest)
#include "test_form_golden.moc"
