/*
 * Keeps a record for each link channel and shows it as a table row, with a chart on demand. Frames
 * arrive through onUpdateStatisticsWidgetData, which adds, updates or removes the channel's row.
 * The channel id also keys the maps of records, chart points and chart windows, so adding,
 * removing and resetting must change these together with the table. A one-second timer fills the
 * rate cells. While the window is hidden the other cells may lag behind the records, until
 * writeStaleRows catches up.
 */
#include "StatisticsWidget.h"
#include "ui_StatisticsWidget.h"

#include "NoFocusDelegate.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidgetItem>
#include <QTimer>

#include <qcustomplot.h>

#include <cmath>

namespace {

const QColor kEvenRow(222, 222, 255);
const QColor kIdleRow(255, 160, 160);

QString powerText(float power, bool fixed)
{
    // NaN and infinity have no useful number to show, so the cell gets a dash.
    if (!std::isfinite(power))
        return QStringLiteral("-");
    if (fixed)
        return QStringLiteral("%1").arg(double(power), 0, 'f', 2);
    return QStringLiteral("%1").arg(double(power));
}

QString rssiText(int rssi)
{
    // 70 is shown as 100% and 35 as 50%; integer division drops the fraction, so 69 gives 98%.
    return QStringLiteral("%1%").arg(rssi * 100 / 70);
}

QString lossRateText(const ClientDataItem &d)
{
    // Widened before adding, so that the sum is made in 64 bits. With 95 packages and 5 lost, the
    // rate is 5 of 100, shown as 5.00%. No packages, or a sum that is not positive, gives 0
    // instead of a division by zero.
    const qint64 all = qint64(d.packages) + d.lostPackages;
    const double rate = (d.packages == 0 || all <= 0) ? 0.0 : double(d.lostPackages) * 100.0 / double(all);
    return QStringLiteral("%1%").arg(rate, 0, 'f', 2);
}

QTableWidgetItem *numberItem(qint64 value)
{
    auto *item = new QTableWidgetItem;
    // Stored as a number, not as text: items then compare by value, with 9 before 10, and
    // channelAt can read the id back as an integer.
    item->setData(Qt::DisplayRole, value);
    return item;
}

void setNumber(QTableWidgetItem *item, qint64 value)
{
    if (item)
        item->setData(Qt::DisplayRole, value);
}

void setText(QTableWidgetItem *item, const QString &text)
{
    if (item)
        item->setText(text);
}

} // namespace

StatisticsWidget::StatisticsWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::StatisticsWidget)
{
    ui->setupUi(this);
    // A side window of the main window, like its charts: neither keeps the
    // program running once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setupTable();
    // With the button hidden, a reset comes from the Delete key or from clearAll.
    ui->btn_reset->hide();
    connect(ui->tableWidget, &QTableWidget::itemDoubleClicked, this, &StatisticsWidget::onItemDBClicked);

    // The lambda shares ownership of the clock, which therefore lives on after the constructor,
    // for as long as the function or a copy of it does.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    tickSource = [clock]() { return clock->elapsed(); };

    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &StatisticsWidget::onCalcByteRate);
    // The interval is what makes the byte count a rate: onCalcByteRate shows the count as bytes
    // per second without dividing it by a measured time.
    timer->start(1000);
}

StatisticsWidget::~StatisticsWidget()
{
    // The charts are windows of their own, without parent.
    qDeleteAll(plotMap);
    // qDeleteAll deletes the charts but leaves their pointers in the map.
    plotMap.clear();
    delete ui;
    // A view does not take ownership of its delegate, and this one was created without a parent.
    delete delegate;
}

void StatisticsWidget::setupTable()
{
    QTableWidget *table = ui->tableWidget;
    QHeaderView *header = table->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(0, Qt::AscendingOrder);
    connect(header, &QHeaderView::sectionClicked, table,
            [table, header](int column) { table->sortByColumn(column, header->sortIndicatorOrder()); });
    header->setSectionsClickable(false);
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setHidden(true);
    table->setContextMenuPolicy(Qt::NoContextMenu);
    header->setHighlightSections(false);
    header->setFixedHeight(25);
    table->setShowGrid(true);
    table->setIconSize(QSize(24, 24));
    delegate = new NoFocusDelegate;
    table->setItemDelegate(delegate);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void StatisticsWidget::setTickSource(std::function<qint64()> tick)
{
    // An empty function is refused, so now() can call tickSource without a check.
    if (tick)
        tickSource = std::move(tick);
}

qint64 StatisticsWidget::now() const
{
    return tickSource();
}

void StatisticsWidget::clearAll()
{
    on_btn_reset_clicked();
}

std::optional<int> StatisticsWidget::channelAt(int row) const
{
    const QTableWidgetItem *cell = ui->tableWidget->item(row, ColId);
    if (!cell)
        return std::nullopt;
    return cell->data(Qt::DisplayRole).toInt();
}

int StatisticsWidget::findRow(int id) const
{
    for (int r = 0; r < ui->tableWidget->rowCount(); ++r) {
        // A row without an id cell yields an empty optional, which equals no id. The -1 returned
        // when nothing matches is turned away by the range check in removeRow.
        if (channelAt(r) == id)
            return r;
    }
    return -1;
}

void StatisticsWidget::onUpdateStatisticsWidgetData(int flag, ClientDataItem *item)
{
    if (clearing || !item)
        return;
    switch (flag) {
    case 1:
        addRow(*item);
        break;
    case 3: {
        // An update for a channel without a row becomes an add, so a channel may start with flag
        // 3.
        const int row = findRow(item->id);
        if (row < 0)
            addRow(*item);
        else
            updateRow(row, *item);
        break;
    }
    case 2:
        removeRow(findRow(item->id));
        break;
    default:
        break;
    }
}

QColor StatisticsWidget::rowColour(int row) const
{
    return (row % 2) ? QColor(Qt::lightGray) : kEvenRow;
}

void StatisticsWidget::paintRow(int row, const QColor &background)
{
    QTableWidget *table = ui->tableWidget;
    for (int c = 0; c < table->columnCount(); ++c) {
        if (QTableWidgetItem *cell = table->item(row, c))
            cell->setBackground(QBrush(background, Qt::SolidPattern));
    }
}

void StatisticsWidget::addRow(const ClientDataItem &item)
{
    // A channel seen again after its row went away starts afresh; its old
    // chart (if any) is replaced.
    // Its RSSI and power come from its own status report only: a record that
    // is no status report may still hold another channel's figures.
    ClientDataItem stored = item;
    const int rssi = item.hasStatus ? item.rssi : 0;
    const float power = item.hasStatus ? item.power : 0.0f;
    stored.init(item.id, item.sequence, item.bytes, rssi, power, now());
    dataMap[item.id] = stored;

    QTableWidget *table = ui->tableWidget;
    const int row = table->rowCount();
    table->insertRow(row);
    // The rate stays at this text until the next timer tick, since updateRow does not write it.
    table->setItem(row, ColRate, new QTableWidgetItem(QStringLiteral("0 bytes/s")));
    table->setItem(row, ColId, numberItem(stored.id));
    table->setItem(row, ColSequence, numberItem(stored.sequence));
    table->setItem(row, ColTotalBytes, numberItem(stored.bytes));
    table->setItem(row, ColPackages, numberItem(1));
    table->setItem(row, ColLoss, numberItem(0));
    table->setItem(row, ColLossRate, new QTableWidgetItem(QStringLiteral("0%")));
    table->setItem(row, ColDelay, numberItem(0));
    table->setItem(row, ColRssi, new QTableWidgetItem(rssiText(stored.rssi)));
    table->setItem(row, ColPower, new QTableWidgetItem(powerText(stored.power, false)));
    for (int c = 0; c < ColumnCount; ++c) {
        if (QTableWidgetItem *cell = table->item(row, c)) {
            cell->setBackground(QBrush(rowColour(row), Qt::SolidPattern));
            cell->setForeground(QBrush(Qt::blue));
        }
    }

    // The channel's chart starts afresh: new points, and an earlier window
    // (if one was opened) goes.
    delete plotMap.take(item.id);
    // Both containers start empty; updateRow adds the points.
    pointsMap[item.id] = ChannelPoints{Points::create(), Points::create()};
}

void StatisticsWidget::updateRow(int row, const ClientDataItem &item)
{
    QTableWidget *table = ui->tableWidget;
    if (row < 0 || row >= table->rowCount())
        return;
    // A reference into the map, so the update below changes the stored record itself.
    ClientDataItem &d = dataMap[item.id];
    // Only a status report of the channel itself changes its RSSI and power.
    const int rssi = item.hasStatus ? item.rssi : d.rssi;
    const float power = item.hasStatus ? item.power : d.power;
    // Has to come before the cells and chart points, which are taken from the updated record.
    d.update(item.id, item.sequence, item.bytes, rssi, power, now());
    // Nine cells a frame for a window nobody sees cost more than the rest of
    // the frame's handling: while hidden the record alone is kept, and the
    // rows are written from the records when the window shows or is painted.
    if (isVisible())
        writeCells(row, d);
    else
        rowsStale = true;

    auto points = pointsMap.find(d.id);
    if (points == pointsMap.end())
        return;
    // The horizontal axis counts packages, not time, so a pause in the link leaves no gap in the
    // chart.
    const double key = d.packages;
    points->signal->add(QCPGraphData(key, d.rssi));
    // A power that is not finite adds no point, so this container can hold fewer points than the
    // signal's.
    if (std::isfinite(d.power))
        points->power->add(QCPGraphData(key, double(d.power)));
    // At package 800 the points before key 300 are dropped, which keeps memory bounded however
    // long the channel runs.
    if (d.packages > kPlotWindow) {
        points->signal->removeBefore(key - kPlotWindow);
        points->power->removeBefore(key - kPlotWindow);
    }
    QCustomPlot *plot = plotMap.value(d.id, nullptr);
    if (!plot)
        return;
    showLatest(plot, key);
    // A closed chart stays in plotMap. Its range still follows the newest package, but drawing
    // waits until onItemDBClicked shows and replots it.
    if (plot->isVisible())
        plot->replot();
}

// The rate cell is left out because onCalcByteRate writes it, even while the window is hidden.
void StatisticsWidget::writeCells(int row, const ClientDataItem &d) const
{
    const QTableWidget *table = ui->tableWidget;
    setNumber(table->item(row, ColId), d.id);
    setNumber(table->item(row, ColSequence), d.sequence);
    setNumber(table->item(row, ColTotalBytes), d.totalBytes);
    setNumber(table->item(row, ColPackages), d.packages);
    setNumber(table->item(row, ColLoss), d.lostPackages);
    setText(table->item(row, ColLossRate), lossRateText(d));
    setNumber(table->item(row, ColDelay), d.delay);
    setText(table->item(row, ColRssi), rssiText(d.rssi));
    setText(table->item(row, ColPower), powerText(d.power, true));
}

void StatisticsWidget::writeStaleRows() const
{
    if (!rowsStale)
        return;
    // One flag covers the whole table, so each row that has a record is rewritten. It is mutable
    // because the const getters also come through here.
    rowsStale = false;
    for (int r = 0; r < ui->tableWidget->rowCount(); ++r) {
        const std::optional<int> id = channelAt(r);
        if (const ClientDataItem *d = id ? record(*id) : nullptr)
            writeCells(r, *d);
    }
}

void StatisticsWidget::showEvent(QShowEvent *event)
{
    // Done before the base class handles the event, so the window does not appear with old
    // figures.
    writeStaleRows();
    QWidget::showEvent(event);
}

void StatisticsWidget::paintEvent(QPaintEvent *event)
{
    // A grab of the hidden window paints it without showing it.
    writeStaleRows();
    QWidget::paintEvent(event);
}

void StatisticsWidget::showLatest(QCustomPlot *plot, double key)
{
    if (plot->graphCount() < 2)
        return;
    // Graph 1 is the power graph, because createPlotWindow adds it second; changing that order
    // would fit the axis to the signal.
    plot->graph(1)->rescaleValueAxis();
    // Right alignment makes key the upper end: key 800 shows 300 to 800.
    plot->xAxis->setRange(key, kPlotWindow, Qt::AlignRight);
}

void StatisticsWidget::removeRow(int row)
{
    QTableWidget *table = ui->tableWidget;
    if (row < 0 || row >= table->rowCount())
        return;
    // The id has to be read before the row goes, as it is the key to the chart, points and record.
    const int id = channelAt(row).value_or(0);
    delete plotMap.take(id);
    pointsMap.remove(id);
    dataMap.remove(id);
    table->removeRow(row);
}

void StatisticsWidget::onCalcByteRate()
{
    if (clearing)
        return;
    QTableWidget *table = ui->tableWidget;
    for (int r = 0; r < table->rowCount(); ++r) {
        const std::optional<int> id = channelAt(r);
        auto it = id ? dataMap.find(*id) : dataMap.end();
        if (it == dataMap.end())
            continue;
        setText(table->item(r, ColRate), QStringLiteral("%1 bytes/s").arg(it->bytesThisSecond));
        // Painted at each tick: a channel without bytes turns to the idle colour, and the others
        // get the stripe of their present row number, which changes when a row above is removed.
        paintRow(r, it->bytesThisSecond == 0 ? kIdleRow : rowColour(r));
        // Reset only after both the text and the colour have used the count.
        it->bytesThisSecond = 0;
    }
}

void StatisticsWidget::onItemDBClicked(QTableWidgetItem *item)
{
    if (!item)
        return;
    const std::optional<int> channel = channelAt(item->row());
    if (!channel)
        return;
    const int id = *channel;
    QCustomPlot *plot = plotMap.value(id, nullptr);
    if (!plot) {
        // Without kept points there is nothing to chart, so no window is built.
        if (!pointsMap.contains(id))
            return;
        plot = createPlotWindow(id);
        plotMap.insert(id, plot);
    }
    plot->show();
    plot->replot();
}

void StatisticsWidget::on_btn_reset_clicked()
{
    // While this is set, incoming frames and timer ticks are ignored, so they cannot touch tables
    // and maps that are half emptied.
    clearing = true;
    qDeleteAll(plotMap);
    // Must come before the loop: removeRow deletes the chart it takes from this map and would
    // otherwise delete these a second time.
    plotMap.clear();
    while (ui->tableWidget->rowCount() > 0)
        removeRow(0);
    dataMap.clear();
    pointsMap.clear();
    clearing = false;
}

void StatisticsWidget::keyReleaseEvent(QKeyEvent *event)
{
    // Delete empties the whole table, whichever row is selected.
    if (event->key() == Qt::Key_Delete)
        on_btn_reset_clicked();
}

void StatisticsWidget::closeEvent(QCloseEvent *event)
{
    // The charts have no parent, so closing this window would leave them open. Closing only hides
    // them; they stay in plotMap and a double click shows them again.
    for (QCustomPlot *plot : qAsConst(plotMap))
        plot->close();
    QWidget::closeEvent(event);
}

// The caller has to put the returned window into plotMap, through which it is later found and
// deleted.
QCustomPlot *StatisticsWidget::createPlotWindow(int id)
{
    auto *plot = new QCustomPlot;
    plot->setAttribute(Qt::WA_QuitOnClose, false);
    plot->setWindowTitle(QStringLiteral("Plot %1").arg(id));
    plot->resize(800, 300);
    plot->setBackground(QBrush(Qt::gray, Qt::SolidPattern));

    plot->xAxis->setRange(0, kPlotWindow);
    plot->xAxis->setTicks(false);
    plot->yAxis->setRange(0, 72);
    plot->yAxis->setUpperEnding(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10));
    plot->legend->setVisible(true);

    // The signal has to be added first, as showLatest addresses the graphs by index.
    QCPGraph *signal = plot->addGraph();
    signal->setName(QStringLiteral("Signal"));
    signal->setPen(QPen(QBrush(Qt::red), 2, Qt::SolidLine));
    QCPGraph *power = plot->addGraph();
    power->setName(QStringLiteral("Power"));
    power->setPen(QPen(Qt::blue));
    // The graphs share the points kept since the channel's first frame; a
    // window opened late shows the same as one that was there all along.
    const ChannelPoints points = pointsMap.value(id);
    if (points.signal && points.power) {
        // Passing the shared pointer makes the graph use the same container that updateRow fills,
        // so later points need no copying.
        signal->setData(points.signal);
        power->setData(points.power);
        // Without points yet, the chart keeps the initial range of 0 to kPlotWindow.
        if (const ClientDataItem *d = record(id); d && !points.signal->isEmpty())
            showLatest(plot, d->packages);
    }

    // The item registers itself with the plot, which owns it.
    auto *line = new QCPItemStraightLine(plot);
    // Two points of equal height make the straight line horizontal, at 60 on the value axis.
    line->point1->setCoords(0, 60);
    line->point2->setCoords(1, 60);
    line->setPen(QPen(Qt::green));
    return plot;
}

int StatisticsWidget::rowCount() const
{
    return ui->tableWidget->rowCount();
}

QString StatisticsWidget::cellText(int row, int column) const
{
    // Brings the cells up to date first, so a caller gets current figures even while the window is
    // hidden.
    writeStaleRows();
    const QTableWidgetItem *cell = ui->tableWidget->item(row, column);
    return cell ? cell->data(Qt::DisplayRole).toString() : QString();
}

QColor StatisticsWidget::cellBackground(int row, int column) const
{
    writeStaleRows();
    const QTableWidgetItem *cell = ui->tableWidget->item(row, column);
    return cell ? cell->background().color() : QColor();
}

const ClientDataItem *StatisticsWidget::record(int id) const
{
    auto it = dataMap.constFind(id);
    // The pointer leads into dataMap, so it must not be used after the channel's record is removed
    // or the table is reset.
    return it == dataMap.constEnd() ? nullptr : &it.value();
}

QCustomPlot *StatisticsWidget::plot(int id) const
{
    return plotMap.value(id, nullptr);
}
