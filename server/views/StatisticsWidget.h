// Link statistics window: one table row per robot-link channel (rate of the
// last second, sequence, totals, losses by sequence gaps, delay, RSSI,
// power) and, per channel, a live chart of RSSI and power that opens on a
// double click. A channel's chart points are kept from its first frame, but
// its chart window is only built when the operator first opens it, so frames
// with garbled or spoofed channel ids cost a table row, never a window.
#pragma once

#include "ClientDataItem.h"

#include <QMap>
#include <QSharedPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCPGraphData;
template <class DataType> class QCPDataContainer;
class QCustomPlot;
class QTableWidgetItem;
class QTimer;
class NoFocusDelegate;

namespace Ui {
class StatisticsWidget;
}

class StatisticsWidget : public QWidget
{
    Q_OBJECT

public:
    // Points each chart keeps: the last 500 frames of its channel.
    static constexpr int kPlotWindow = 500;

    enum Column {
        ColRate, ColId, ColSequence, ColTotalBytes, ColPackages,
        ColLoss, ColLossRate, ColDelay, ColRssi, ColPower, ColumnCount
    };

    explicit StatisticsWidget(QWidget *parent = nullptr);
    ~StatisticsWidget() override;

    // Same as the Reset button: removes every row, record and chart.
    void clearAll();

    // Monotonic millisecond clock used for delays (tests step their own).
    void setTickSource(std::function<qint64()> tick);

    // For tests and the main window: what the window holds.
    int rowCount() const;
    QString cellText(int row, int column) const;
    QColor cellBackground(int row, int column) const;
    const ClientDataItem *record(int id) const;
    // The chart window of a channel; null until the operator first opened it.
    QCustomPlot *plot(int id) const;
    int plotCount() const { return plotMap.size(); }

public slots:
    // flag 1 adds a row for the item, 3 updates the item's channel row (or
    // adds one), 2 removes it. Ignored while a reset runs. The item is only
    // read during the call.
    void onUpdateStatisticsWidgetData(int flag, ClientDataItem *item);
    void onItemDBClicked(QTableWidgetItem *item);
    // Once a second: shows each channel's bytes of the last second.
    void onCalcByteRate();
    void on_btn_reset_clicked();

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setupTable();
    // The channel id a row shows; none when the row has no id cell.
    std::optional<int> channelAt(int row) const;
    int findRow(int id) const;
    void addRow(const ClientDataItem &item);
    void updateRow(int row, const ClientDataItem &item);
    void removeRow(int row);
    // Writes a channel's figures into its row.
    void writeCells(int row, const ClientDataItem &d) const;
    // Writes the rows of channels that changed while the window was hidden.
    void writeStaleRows() const;
    void paintRow(int row, const QColor &background);
    QColor rowColour(int row) const;
    QCustomPlot *createPlotWindow(int id);
    // Shows the last kPlotWindow packages up to key, the power axis fitted.
    static void showLatest(QCustomPlot *plot, double key);
    qint64 now() const;

    using Points = QSharedPointer<QCPDataContainer<QCPGraphData>>;
    // The points of a channel's two graphs ("Signal", "Power"); a chart
    // window, once built, shares them.
    struct ChannelPoints {
        Points signal;
        Points power;
    };

    Ui::StatisticsWidget *ui;
    QMap<int, ClientDataItem> dataMap;
    bool clearing = false;
    // Some row shows older figures than its record (the window was hidden).
    mutable bool rowsStale = false;
    QMap<int, QCustomPlot *> plotMap;
    QMap<int, ChannelPoints> pointsMap;
    QTimer *timer = nullptr;
    NoFocusDelegate *delegate = nullptr;
    std::function<qint64()> tickSource;
};
