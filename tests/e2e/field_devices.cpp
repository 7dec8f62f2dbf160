// The field devices of the end-to-end match, each at its own loopback
// address and listening on the device port: the red big rune (.21),
// the red airport (.31) and the central controller (.10). Every 200 ms they
// give their sign of life as the real devices do (the rune and the airport a
// heartbeat, the controller its module report); the rune reports all of its
// rounds hit as soon as the server shows it being hit. What the server sends
// them shows on standard output as lines starting with the device's name:
// the match state of each clock frame when it changes, and each change of
// the status the server pushes. SIGTERM or SIGINT ends the program.
//
// They send to the server at <network>.1 and take frames only from there.
//
// Usage: e2e_field_devices <network, e.g. 127.0.0> <device port>
#include "PeripheralManager.h"
#include "PeripheralStatus.h"
#include "UnixSignalWatcher.h"
#include "frame.h"
#include "le.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>

#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

class Device : public QObject {
public:
    Device(const char *name, uint8_t type, int octet, const QString &net, quint16 port)
        : name(name), type(type), port(port), server(net + QStringLiteral(".1"))
    {
        address = QHostAddress(net + QLatin1Char('.') + QString::number(octet));
        connect(&socket, &QUdpSocket::readyRead, this, &Device::read);
    }
    // Beside the server's socket on the same port.
    bool listen() { return socket.bind(address, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint); }

    // Sends one frame of this device (index 0) to the server.
    void send(uint16_t cmd, const QByteArray &data)
    {
        const std::vector<uint8_t> f =
            buildLongFrame(cmd, robot_property_t{type, 0}, MODULE_TYPE_SERVER, 0, MODULE_TYPE_MAIN_CONTROL, 0, ++seq,
                           reinterpret_cast<const uint8_t *>(data.constData()), uint16_t(data.size()));
        socket.writeDatagram(reinterpret_cast<const char *>(f.data()), qint64(f.size()), server, port);
    }

    void say(const QString &text) const
    {
        std::printf("%s: %s\n", name, qPrintable(text));
        std::fflush(stdout);
    }

    // A frame from the server: its command and data.
    std::function<void(uint16_t cmd, const QByteArray &data)> onFrame;
    long framesReceived = 0;

private:
    void read()
    {
        while (socket.hasPendingDatagrams()) {
            QByteArray d(int(socket.pendingDatagramSize()), '\0');
            QHostAddress from;
            socket.readDatagram(d.data(), d.size(), &from);
            if (d.size() < int(FRAME_OVERHEAD) || from != server)
                continue;
            const CommonHeader h = CommonHeader::read(reinterpret_cast<const uint8_t *>(d.constData()));
            if (h.robot.robot_type != type || h.robot.robot_id != 0)
                continue;
            ++framesReceived;
            const QByteArray data = d.mid(int(FRAME_HEADER_SIZE), h.data_length);
            if (h.cmd_id == PERI_CMD_CLOCK && data.size() >= 3) {
                const int state = uint8_t(data[0]);
                if (state != clockState)
                    say(QStringLiteral("clock: match state %1, %2 s left")
                            .arg(state)
                            .arg(le_get_u16(reinterpret_cast<const uint8_t *>(data.constData()) + 1)));
                clockState = state;
            }
            if (onFrame)
                onFrame(h.cmd_id, data);
        }
    }

    const char *name;
    uint8_t type;
    quint16 port;
    QHostAddress server;
    QHostAddress address;
    QUdpSocket socket;
    uint16_t seq = 0;
    int clockState = -1;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <network> <device port>\n", argv[0]);
        return 2;
    }
    const QString net = QString::fromLatin1(argv[1]);
    const auto port = quint16(QString::fromLatin1(argv[2]).toUInt());

    Device rune("rune 0", PERI_TYPE_RUNE, PERI_OCTET_RUNE[0], net, port);
    Device airport("airport 0", PERI_TYPE_AIRPORT, PERI_OCTET_AIRPORT[0], net, port);
    Device central("central", PERI_TYPE_CENTRAL, PERI_OCTET_CENTRAL, net, port);
    for (Device *d : {&rune, &airport, &central}) {
        if (!d->listen()) {
            d->say(QStringLiteral("cannot listen"));
            return 1;
        }
    }

    // The rune: every round is hit once the server shows it being hit.
    int runeStatus = -1;
    bool roundsReported = false;
    rune.onFrame = [&](uint16_t cmd, const QByteArray &data) {
        if (cmd != PERI_CMD_STATUS || data.isEmpty())
            return;
        const uint8_t statusOwner = uint8_t(data[0]);
        const int status = runeStatusOf(statusOwner);
        if (status != runeStatus)
            rune.say(QStringLiteral("pushed state %1, owner %2").arg(status).arg(runeOwnerOf(statusOwner)));
        runeStatus = status;
        if (status == RUNE_STATUS_BEING_HIT && !roundsReported) {
            QByteArray report(4, '\0');
            le_put_u32(reinterpret_cast<uint8_t *>(report.data()), uint32_t(RUNE_ROUND_COMPLETE) << 24);
            rune.send(PERI_CMD_STATUS, report);
            roundsReported = true;
            rune.say(QStringLiteral("all rounds hit, reported"));
        }
    };
    int airportStatus = -1;
    airport.onFrame = [&](uint16_t cmd, const QByteArray &data) {
        if (cmd != PERI_CMD_STATUS || data.isEmpty())
            return;
        if (uint8_t(data[0]) != airportStatus)
            airport.say(QStringLiteral("pushed status 0x%1").arg(uint8_t(data[0]), 2, 16, QLatin1Char('0')));
        airportStatus = uint8_t(data[0]);
    };
    bool islandPushed = false;
    central.onFrame = [&](uint16_t cmd, const QByteArray &data) {
        if (cmd == PERI_CMD_STATUS && !islandPushed && data.size() == peripheral_status_t::CENTRAL_PUSH_SIZE) {
            central.say(QStringLiteral("pushed island state"));
            islandPushed = true;
        }
    };

    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        rune.send(PERI_CMD_HEARTBEAT, QByteArray(1, '\1'));
        QByteArray weight(6, '\0');
        le_put_f32(reinterpret_cast<uint8_t *>(weight.data()) + 2, 0.0f);
        airport.send(PERI_CMD_HEARTBEAT, weight);
        island_report_t island; // no cards on the pillars, every module present
        QByteArray report(island_report_t::WIRE_SIZE, '\0');
        island.toBytes(reinterpret_cast<uint8_t *>(report.data()));
        central.send(PERI_CMD_STATUS, report);
    });
    beat.start(200);

    UnixSignalWatcher stop({SIGINT, SIGTERM});
    QObject::connect(&stop, &UnixSignalWatcher::unixSignal, &app, &QCoreApplication::quit);
    std::printf("field devices listening\n");
    std::fflush(stdout);
    const int rc = app.exec();
    for (Device *d : {&rune, &airport, &central})
        d->say(QStringLiteral("stopped: %1 frames from the server").arg(d->framesReceived));
    return rc;
}
