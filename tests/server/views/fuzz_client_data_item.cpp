// Drives the link statistics the way robot-link traffic does: datagrams go
// through the link's frame taking (header CRC8, length, CRC16), each frame it
// passes is read into the window's record and handed to the window as an
// update, with rate ticks, channel removals, chart openings and resets mixed
// in. Most datagrams carry a well-formed frame built from the input (so the
// checksums do not stop the fuzzer at the door); some are damaged, cut or
// followed by junk, and some are raw input. The window must count exactly the
// frames that passed, per channel, and never read past a buffer.
#include "ClientDataItem.h"
#include "StatisticsWidget.h"
#include "UdpDatagram.h"

#include "frame.h"

#include <QApplication>
#include <QMap>
#include <QTableWidget>

#include <qcustomplot.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Input {
    const uint8_t *p;
    size_t n;
    uint8_t byte()
    {
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
    uint16_t u16() { return uint16_t(byte() | (byte() << 8)); }
};

// Frames and bytes the window must show for a channel since its row came.
struct Expected {
    int packages = 0;
    qint64 bytes = 0;
};

StatisticsWidget *window()
{
    static StatisticsWidget *w = [] {
        auto *created = new StatisticsWidget;
        created->setTickSource([] { return qint64(0); });
        return created;
    }();
    return w;
}

void openChart(StatisticsWidget &w, int id)
{
    auto *table = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, StatisticsWidget::ColId)->data(Qt::DisplayRole).toInt() == id) {
            emit table->itemDoubleClicked(table->item(r, StatisticsWidget::ColId));
            if (QCustomPlot *plot = w.plot(id))
                plot->hide();
            return;
        }
    }
}

} // namespace

// Qt's painting keeps caches for the life of the process (fonts, glyphs, the
// offscreen platform's windows) that it never frees; they are not the
// window's. Leaks from the window's own code show frames of this program and
// of Qt's core and widgets, which are not suppressed.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libQt5Gui.so\n"
           "leak:libqoffscreen.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit its windows would outlive what Qt tears down first.
    static QApplication *app = new QApplication(*argc, *argv);
    Q_UNUSED(app);
    // Build what Qt builds once per process (fonts, styles, a chart window)
    // before the first input, so it is not taken for the input's doing.
    StatisticsWidget &w = *window();
    ClientDataItem item = ClientDataItem::fromFrame(buildLongFrame(1, robot_property_t{1, 1}, 0x80, 0, 8, 1, 0, nullptr, 11).data(), 27);
    w.onUpdateStatisticsWidgetData(3, &item);
    openChart(w, 1);
    w.clearAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    StatisticsWidget &w = *window();
    w.clearAll();
    QMap<int, Expected> expected;
    Input in{data, size};
    int chartsOpened = 0;

    while (in.n > 0) {
        const uint8_t control = in.byte();
        QByteArray datagram;
        bool wellFormed = false;
        int builtSize = 0;
        if (control & 0x01) {
            // A frame built from the input, checksums right.
            robot_property_t robot;
            const uint16_t cmd = (control & 0x02) ? 1 : in.u16(); // many status reports
            robot.robot_type = in.byte();
            robot.robot_id = in.byte();
            const uint8_t receiverType = in.byte(), receiverId = in.byte();
            const uint8_t senderType = in.byte(), senderId = in.byte();
            const uint16_t seq = in.u16();
            std::vector<uint8_t> payload(in.byte());
            for (uint8_t &b : payload)
                b = in.byte();
            const std::vector<uint8_t> f = buildLongFrame(cmd, robot, receiverType, receiverId, senderType, senderId,
                                                          seq, payload.data(), uint16_t(payload.size()));
            datagram = QByteArray(reinterpret_cast<const char *>(f.data()), int(f.size()));
            builtSize = datagram.size();
            wellFormed = true;
            if (control & 0x04) { // damaged somewhere
                const int at = in.byte() % datagram.size();
                datagram[at] = char(datagram[at] ^ (in.byte() | 1));
                wellFormed = false;
            }
            if (control & 0x08) { // cut short
                datagram.truncate(in.byte() % datagram.size());
                wellFormed = false;
            }
        } else {
            // Raw bytes.
            const int n = in.byte();
            for (int i = 0; i < n && in.n > 0; ++i)
                datagram.append(char(in.byte()));
        }
        if (control & 0x10) // junk behind the frame is not looked at
            datagram.append(QByteArray(in.byte() % 32, char(0x5A)));

        const QByteArray frame = firstFrameOfDatagram(datagram);
        if (wellFormed && frame != datagram.left(builtSize))
            abort(); // a whole, correct frame passes unchanged
        if (!frame.isEmpty()) {
            ClientDataItem item = ClientDataItem::fromFrame(frame);
            if (item.bytes != frame.size() - int(FRAME_OVERHEAD) + ClientDataItem::COUNTED_OVERHEAD)
                abort();
            if (control & 0x20) {
                w.onUpdateStatisticsWidgetData(2, &item); // the channel's row goes
                expected.remove(item.id);
            } else {
                w.onUpdateStatisticsWidgetData(3, &item);
                Expected &e = expected[item.id];
                e.packages += 1;
                e.bytes += item.bytes;
                const ClientDataItem *shown = w.record(item.id);
                if (!shown || shown->packages != e.packages || shown->totalBytes != e.bytes ||
                    shown->lostPackages < 0)
                    abort();
                if ((control & 0x40) && chartsOpened < 1) {
                    openChart(w, item.id);
                    ++chartsOpened;
                    if (!w.plot(item.id))
                        abort();
                }
            }
        }
        if (control & 0x80)
            w.onCalcByteRate();
        if (w.rowCount() != expected.size())
            abort();
    }
    return 0;
}
