// Throughput of the link statistics window on its hot path: every robot-link
// frame reaches it in the GUI thread (read the figures, update the channel's
// row and chart points). Twelve channels of status reports, with no chart
// window and with every chart window opened and hidden.
#include "StatisticsWidget.h"

#include "frame.h"
#include "le.h"

#include <QApplication>
#include <QTableWidget>

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <vector>

namespace {

std::vector<QByteArray> statusFrames()
{
    std::vector<QByteArray> frames;
    for (uint8_t id = 1; id <= 12; ++id) {
        uint8_t data[50] = {};
        le_put_f32(data + 2, 24.0f);
        le_put_f32(data + 6, 1.5f + id);
        data[10] = uint8_t(40 + id);
        robot_property_t robot;
        robot.robot_type = id <= 10 ? 1 : 0x80;
        robot.robot_id = id <= 10 ? id : uint8_t(id - 10);
        const std::vector<uint8_t> f = buildLongFrame(1, robot, 0x80, 0, 8, id, 0, data, sizeof data);
        frames.emplace_back(reinterpret_cast<const char *>(f.data()), int(f.size()));
    }
    return frames;
}

// state.range(0): 1 when every channel's chart window was opened (and
// hidden again), 0 when none was.
void BM_StatisticsFrame(benchmark::State &state)
{
    StatisticsWidget widget;
    std::vector<QByteArray> frames = statusFrames();
    if (state.range(0)) {
        for (QByteArray &f : frames) {
            ClientDataItem item = ClientDataItem::fromFrame(f);
            widget.onUpdateStatisticsWidgetData(3, &item);
        }
        auto *table = widget.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        for (int r = 0; r < table->rowCount(); ++r) {
            emit table->itemDoubleClicked(table->item(r, StatisticsWidget::ColId));
            widget.plot(table->item(r, StatisticsWidget::ColId)->data(Qt::DisplayRole).toInt())->hide();
        }
    }
    uint16_t seq = 0;
    size_t i = 0;
    for (auto _ : state) {
        QByteArray &f = frames[i % frames.size()];
        if (i % frames.size() == 0)
            ++seq;
        f[3] = char(seq & 0xFF);
        f[4] = char(seq >> 8);
        ClientDataItem item = ClientDataItem::fromFrame(f);
        widget.onUpdateStatisticsWidgetData(3, &item);
        ++i;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_StatisticsFrame)->Arg(0)->Arg(1)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
