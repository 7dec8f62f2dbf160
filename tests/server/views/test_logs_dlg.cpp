// The operator-log panel: line format, colours and icons per line type, the
// 301-line bound, clearing, and the form's layout.
#include "LogsDlg.h"
#include "ReviewShots.h"

#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTime>
#include <QtTest>

namespace {

// Both pictures are brought to one pixel format, because QImage compares as unequal when the
// formats differ. QIcon::pixmap() does not scale up, so asking for the picture's own size gives it
// back unscaled.
QImage iconImage(const QIcon &icon, QSize size)
{
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage resourceImage(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestLogsDlg : public QObject
{
    Q_OBJECT

private slots:
    void lineShowsTimeTabAndText();
    void lineStylePerType_data();
    void lineStylePerType();
    void keepsAtMost301Lines();
    void linesOfATypeShareOneIcon();
    void resetEmptiesBothLists();
    void hiddenPanelKeepsCollecting();
    void formLayout();
    void reviewShot();
};

void TestLogsDlg::lineShowsTimeTabAndText()
{
    LogsDlg dlg;
    const QTime before = QTime::currentTime();
    dlg.addServerLine(QStringLiteral("Score confirmed!"), 3);
    dlg.addServerLine(QString(), 0);
    const QTime after = QTime::currentTime();

    QListWidget *list = dlg.serverList();
    QCOMPARE(list->count(), 2);
    // The format has a space after the opening bracket and a tab after the closing one. The text
    // group may be empty, which is how the second line, added without text, still matches.
    const QRegularExpression format(QStringLiteral("^\\[ (\\d\\d:\\d\\d:\\d\\d)\\]\\t(.*)$"));
    const QRegularExpressionMatch m = format.match(list->item(0)->text());
    QVERIFY2(m.hasMatch(), qPrintable(list->item(0)->text()));
    QCOMPARE(m.captured(2), QStringLiteral("Score confirmed!"));
    const QTime shown = QTime::fromString(m.captured(1), QStringLiteral("hh:mm:ss"));
    QVERIFY(shown.isValid());
    // the time of display, to the second
    if (before <= after) { // not across midnight
        QVERIFY(shown >= QTime(before.hour(), before.minute(), before.second()));
        QVERIFY(shown <= after);
    }
    // an empty text leaves the time stamp alone
    const QRegularExpressionMatch empty = format.match(list->item(1)->text());
    QVERIFY(empty.hasMatch());
    QCOMPARE(empty.captured(2), QString());
    QCOMPARE(list->item(1)->text().size(), QStringLiteral("[ 00:00:00]\t").size());
}

void TestLogsDlg::lineStylePerType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QColor>("colour"); // invalid: plain line
    QTest::addColumn<QString>("icon");   // empty: no icon
    QTest::addColumn<QSize>("iconSize");

    // iconSize is the size of the picture file itself, which differs between types, so the test
    // can compare pixel for pixel. Types 0 to 4 have a style; the rows 5, 7 and -1 take numbers on
    // both sides of that range, which fall back to a plain line.
    QTest::newRow("message") << 0 << QColor(Qt::blue) << ":/Resources/messages.png" << QSize(32, 32);
    QTest::newRow("user") << 1 << QColor(Qt::darkMagenta) << ":/Resources/user.png" << QSize(32, 32);
    QTest::newRow("alert") << 2 << QColor(Qt::red) << ":/Resources/alert.png" << QSize(24, 24);
    QTest::newRow("ok") << 3 << QColor(Qt::darkGreen) << ":/Resources/ok.png" << QSize(25, 25);
    QTest::newRow("system") << 4 << QColor(Qt::gray) << ":/Resources/system.png" << QSize(32, 32);
    QTest::newRow("type 5") << 5 << QColor() << QString() << QSize();
    QTest::newRow("type 7") << 7 << QColor() << QString() << QSize();
    QTest::newRow("type -1") << -1 << QColor() << QString() << QSize();
}

void TestLogsDlg::lineStylePerType()
{
    QFETCH(int, type);
    QFETCH(QColor, colour);
    QFETCH(QString, icon);
    QFETCH(QSize, iconSize);

    LogsDlg dlg;
    dlg.addServerLine(QStringLiteral("Score confirmed!"), type);
    QListWidgetItem *item = dlg.serverList()->item(0);
    QVERIFY(item->text().endsWith(QStringLiteral("]\tScore confirmed!")));

    if (!colour.isValid()) {
        // Asks for the raw role, since foreground() would hand back a default brush whether or not
        // a colour was set.
        QVERIFY(!item->data(Qt::ForegroundRole).isValid());
        QVERIFY(item->icon().isNull());
        return;
    }
    QCOMPARE(item->foreground().style(), Qt::SolidPattern);
    QCOMPARE(item->foreground().color(), colour);
    QVERIFY(!item->icon().isNull());
    const QImage expected = resourceImage(icon);
    // This also guards the next comparison: a resource that failed to load gives a null image of
    // size 0 x 0, which fails here instead of matching an equally empty icon.
    QCOMPARE(expected.size(), iconSize);
    QCOMPARE(iconImage(item->icon(), iconSize), expected);
}

void TestLogsDlg::keepsAtMost301Lines()
{
    LogsDlg dlg;
    QListWidget *list = dlg.serverList();
    for (int i = 1; i <= 300; ++i)
        dlg.addServerLine(QStringLiteral("line %1").arg(i), i % 5);
    QCOMPARE(list->count(), 300);

    dlg.addServerLine(QStringLiteral("line 301"), 0);
    QCOMPARE(list->count(), 301); // no removal yet
    QVERIFY(list->item(0)->text().endsWith(QStringLiteral("\tline 1")));

    dlg.addServerLine(QStringLiteral("line 302"), 0);
    QCOMPARE(list->count(), 301);
    QVERIFY(list->item(0)->text().endsWith(QStringLiteral("\tline 2")));
    QVERIFY(list->item(300)->text().endsWith(QStringLiteral("\tline 302")));

    for (int i = 303; i <= 1000; ++i)
        dlg.addServerLine(QStringLiteral("line %1").arg(i), 2);
    QCOMPARE(list->count(), 301);
    QVERIFY(list->item(0)->text().endsWith(QStringLiteral("\tline 700")));
}

// A server runs for hundreds of matches: a line's icon is the one icon of
// its type, so neither its picture nor the scaled copy painting leaves in the
// application's pixmap cache is made again for every line.
void TestLogsDlg::linesOfATypeShareOneIcon()
{
    LogsDlg dlg;
    dlg.resize(400, 300);
    QListWidget *list = dlg.serverList();
    for (int i = 0; i < 40; ++i)
        dlg.addServerLine(QStringLiteral("line %1").arg(i), i % 5);
    dlg.grab(); // paints the icons

    // Reads the key of one icon per type from the first five lines, whose types are 0 to 4 because
    // of i % 5. Five different keys in the set show that the types do not share an icon with one
    // another.
    QVector<qint64> typeKey(5);
    for (int t = 0; t < 5; ++t)
        typeKey[t] = list->item(t)->icon().cacheKey();
    QCOMPARE(QSet<qint64>(typeKey.begin(), typeKey.end()).size(), 5);
    for (int i = 0; i < list->count(); ++i) {
        // Null icons have the same cache key, so equal keys mean nothing until the icon is known
        // to exist.
        QVERIFY(!list->item(i)->icon().isNull());
        QCOMPARE(list->item(i)->icon().cacheKey(), typeKey[i % 5]);
    }

    // Lines added after the oldest went still show the icon of their type.
    for (int i = 0; i < 400; ++i)
        dlg.addServerLine(QStringLiteral("more %1").arg(i), i % 2 ? 2 : 4);
    // Of the 400 new lines the last, i = 399, is odd and has type 2, the one before it type 4. The
    // first 40 lines are long gone, as 301 are kept, so the icons outlive the lines the keys were
    // read from.
    QCOMPARE(list->item(list->count() - 1)->icon().cacheKey(), typeKey[2]);
    QCOMPARE(list->item(list->count() - 2)->icon().cacheKey(), typeKey[4]);
}

void TestLogsDlg::resetEmptiesBothLists()
{
    LogsDlg dlg;
    for (int i = 0; i < 5; ++i)
        dlg.addServerLine(QStringLiteral("x"), 1);
    dlg.robotsList()->addItem(QStringLiteral("robot line"));

    // the main window forwards its "Clear Logs" button to this signal
    QPushButton clearLogs;
    // resetListWidget is itself a signal: the connection forwards one signal to another, and the
    // panel does the clearing in answer to it. Both lists are filled beforehand, the robot list
    // directly, so clearing just one would show.
    QObject::connect(&clearLogs, &QPushButton::clicked, &dlg, &LogsDlg::resetListWidget);
    clearLogs.click();

    QCOMPARE(dlg.serverList()->count(), 0);
    QCOMPARE(dlg.robotsList()->count(), 0);
    dlg.addServerLine(QStringLiteral("after"), 4);
    QCOMPARE(dlg.serverList()->count(), 1);
}

void TestLogsDlg::hiddenPanelKeepsCollecting()
{
    // The container is on the stack and owns the panel as its child, so the panel needs no delete.
    // The line added while the container is hidden has to be in the list as well, which makes two.
    QWidget container;
    auto *dlg = new LogsDlg(&container);
    container.show();
    dlg->addServerLine(QStringLiteral("a"), 0);
    container.hide();
    dlg->addServerLine(QStringLiteral("b"), 0);
    container.show();
    QCOMPARE(dlg->serverList()->count(), 2);
}

void TestLogsDlg::formLayout()
{
    LogsDlg dlg;
    QCOMPARE(dlg.objectName(), QStringLiteral("LogsDlg"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("LogsDlg"));
    QCOMPARE(dlg.size(), QSize(393, 734));
    QVERIFY(dlg.styleSheet().contains(QStringLiteral("url(:/Resources/scrollbar-vertical-bg.png)")));

    auto *outer = qobject_cast<QGridLayout *>(dlg.layout());
    QVERIFY(outer);
    QCOMPARE(outer->objectName(), QStringLiteral("gridLayout_2"));
    QCOMPARE(outer->contentsMargins(), QMargins(0, 6, 0, 0));
    // QGridLayout::spacing() gives the common value when the horizontal and vertical spacing agree
    // and -1 otherwise, so 0 covers both.
    QCOMPARE(outer->spacing(), 0);

    auto *tabs = dlg.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QVERIFY(tabs);
    QCOMPARE(tabs->tabPosition(), QTabWidget::South);
    QCOMPARE(tabs->tabShape(), QTabWidget::Triangular);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Server"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Robots"));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->widget(0)->objectName(), QStringLiteral("tab"));
    QCOMPARE(tabs->widget(1)->objectName(), QStringLiteral("tab_2"));

    const struct { const char *list; const char *layout; } pages[] = {
        {"listWidget", "gridLayout"}, {"listWidget_robots", "gridLayout_3"}};
    for (const auto &page : pages) {
        auto *list = dlg.findChild<QListWidget *>(QLatin1String(page.list));
        QVERIFY(list);
        QCOMPARE(list->frameShape(), QFrame::NoFrame);
        QVERIFY(list->alternatingRowColors());
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        // The search starts at the list's own page, so a grid that sits on the other page is not
        // found.
        auto *grid = list->parentWidget()->findChild<QGridLayout *>(QLatin1String(page.layout));
        QVERIFY(grid);
        QCOMPARE(grid->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(grid->spacing(), 0);
    }
    QCOMPARE(dlg.serverList()->objectName(), QStringLiteral("listWidget"));
    QCOMPARE(dlg.robotsList()->objectName(), QStringLiteral("listWidget_robots"));
}

void TestLogsDlg::reviewShot()
{
    LogsDlg dlg;
    const char *texts[] = {"Client red1 connected", "Team red logged in", "Robot 3 offline",
                           "Score confirmed!", "Server started", "Plain line of type 9"};
    const int types[] = {0, 1, 2, 3, 4, 9};
    // Eight passes over the six texts give 48 lines, well under the limit of 301, with types 0 to
    // 4 and the plain type 9 in turn. grab() then paints the panel into a pixmap without showing
    // it as a window.
    for (int round = 0; round < 8; ++round)
        for (int i = 0; i < 6; ++i)
            dlg.addServerLine(QString::fromLatin1(texts[i]), types[i]);
    takeReviewShot(dlg.grab().toImage(), QStringLiteral("logs_dlg"));
}

QTEST_MAIN(TestLogsDlg)
#include "test_logs_dlg.moc"
