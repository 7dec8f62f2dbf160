// The link statistics window and its charts are windows of their own beside
// the main window: open or not, they never keep the program running once the
// main window has closed. (Shows top-level windows, so the warning guard
// checks the messages instead of QT_FATAL_WARNINGS.)
#include "StatisticsWidget.h"
#include "WarningGuard.h"

#include "frame.h"
#include "le.h"

#include <QPointer>
#include <QtTest>

#include <QTableWidget>

#include <qcustomplot.h>

namespace {

QByteArray statusFrame(uint8_t id, uint16_t seq)
{
    uint8_t data[50] = {};
    le_put_f32(data + 2, 24.0f);
    le_put_f32(data + 6, 1.5f);
    data[10] = 60;
    robot_property_t robot;
    robot.robot_type = 1;
    robot.robot_id = id;
    const std::vector<uint8_t> f = buildLongFrame(1, robot, MODULE_TYPE_SERVER, 0, MODULE_TYPE_RADIO, id, seq,
                                                  data, sizeof data);
    return QByteArray(reinterpret_cast<const char *>(f.data()), int(f.size()));
}

// Shows the windows, closes a stand-in main window from the event loop and
// runs the loop: 0 when the program ends as it should, 7 when something kept
// it running.
int closeMainWindowWith(const QList<QWidget *> &open)
{
    for (QWidget *w : open)
        w->show();
    QWidget mainWindow;
    mainWindow.resize(300, 200);
    mainWindow.show();
    QTimer::singleShot(0, &mainWindow, &QWidget::close);
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, qApp, []() { QCoreApplication::exit(7); });
    stuck.start(3000);
    const int code = QCoreApplication::exec();
    stuck.stop();
    return code;
}

// Opens the chart of the window's first row as the operator does: a double
// click on the row.
QCustomPlot *openChart(StatisticsWidget &w)
{
    auto *table = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    emit table->itemDoubleClicked(table->item(0, StatisticsWidget::ColId));
    return w.plot(table->item(0, StatisticsWidget::ColId)->data(Qt::DisplayRole).toInt());
}

} // namespace

class TestViewsSideWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installWarningGuard(); }
    void cleanup() { QCOMPARE(takeUnexpectedWarnings(), QStringList()); }

    void statisticsWindowAndChart();
    void chartAlone();
};

void TestViewsSideWindows::statisticsWindowAndChart()
{
    StatisticsWidget w;
    ClientDataItem item = ClientDataItem::fromFrame(statusFrame(3, 1));
    w.onUpdateStatisticsWidgetData(3, &item);
    QPointer<QCustomPlot> plot = openChart(w);
    QVERIFY(plot);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QCOMPARE(closeMainWindowWith({&w, plot.data()}), 0);
    QCOMPARE(lastClosed.count(), 1);
    // closing the statistics window closes its chart too, deleting nothing
    w.close();
    QVERIFY(plot);
    QVERIFY(!plot->isVisible());
}

void TestViewsSideWindows::chartAlone()
{
    // the referee closed the statistics window but reopened a chart
    StatisticsWidget w;
    ClientDataItem item = ClientDataItem::fromFrame(statusFrame(5, 1));
    w.onUpdateStatisticsWidgetData(3, &item);
    QCustomPlot *plot = openChart(w);
    QVERIFY(plot);
    QCOMPARE(closeMainWindowWith({plot}), 0);
    plot->hide();
}

QTEST_MAIN(TestViewsSideWindows)
#include "test_views_side_windows.moc"
