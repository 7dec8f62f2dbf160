// Helpers shared by the field-device manager tests: a manager on a fresh
// record with its real timers stopped, frames as the devices send them, a
// decoder for the frames the manager sends, and a capture of the console log.
#pragma once

#include "ConsoleLog.h"
#include "PeripheralManager.h"
#include "PeripheralManagerTestAccess.h"
#include "PeripheralStatus.h"
#include "crc.h"
#include "frame.h"
#include "le.h"

#include <QByteArray>
#include <QList>
#include <QSignalSpy>
#include <QString>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>

namespace periphtest {

// Device addresses under SKIRMIX_DEVICE_NET=127.0.0.
inline QString ip(int octet) { return QStringLiteral("127.0.0.%1").arg(octet); }
inline QString runeIp(int i) { return ip(PERI_OCTET_RUNE[i]); }
inline QString airportIp(int i) { return ip(PERI_OCTET_AIRPORT[i]); }
inline QString bulletIp(int i) { return ip(PERI_OCTET_BULLET[i]); }
inline QString centralIp() { return ip(PERI_OCTET_CENTRAL); }

inline QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(static_cast<char>(b));
    return out;
}

// A frame as a device sends it: the device's type and index in the robot
// field, sender = the device, receiver = the server.
inline QByteArray deviceFrame(uint8_t type, uint8_t index, uint16_t cmd, const QByteArray &data,
                              uint16_t seq = 7)
{
    const std::vector<uint8_t> f = buildLongFrame(
        cmd, robot_property_t{type, index}, MODULE_TYPE_SERVER, 0, type, index, seq,
        reinterpret_cast<const uint8_t *>(data.constData()), static_cast<uint16_t>(data.size()));
    return QByteArray(reinterpret_cast<const char *>(f.data()), static_cast<int>(f.size()));
}

inline QByteArray u16le(uint16_t v) { return bytes({v & 0xFF, v >> 8}); }
inline QByteArray u32le(uint32_t v)
{
    return bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}
inline QByteArray f32le(float f)
{
    uint8_t b[4];
    le_put_f32(b, f);
    return QByteArray(reinterpret_cast<const char *>(b), 4);
}

// The 18-byte report of the central controller with the given cards on the
// six pillars and every module present.
inline QByteArray islandReport(std::initializer_list<int> cards)
{
    QByteArray r(island_report_t::WIRE_SIZE, '\0');
    int i = 0;
    for (int c : cards)
        r[i++] = static_cast<char>(c);
    return r;
}

// One frame the manager sent, taken apart.
struct Sent {
    QByteArray frame;
    QString ip;
    int port = 0;
    uint8_t type = 0;
    uint8_t index = 0;
    uint16_t cmd = 0;
    uint16_t seq = 0;
    QByteArray data;
};

inline Sent decodeSent(const QList<QVariant> &args)
{
    Sent s;
    s.frame = args.at(0).toByteArray();
    s.ip = args.at(1).toString();
    s.port = args.at(2).toInt();
    const auto *p = reinterpret_cast<const uint8_t *>(s.frame.constData());
    if (s.frame.size() >= 16) {
        s.type = p[FRAME_OFF_ROBOT_TYPE];
        s.index = p[FRAME_OFF_ROBOT_ID];
        s.cmd = frameCmdId(p);
        s.seq = frameSeq(p);
        s.data = s.frame.mid(FRAME_OFF_DATA, frameDataLength(p));
    }
    return s;
}

// The manager under test with its record and a spy on every signal.
// The rule times run on a clock that the rig steps, with the manager's tick
// on a grid of 100 ms from the rig's start: advance() lets time pass with the
// ticks and the deadline timers firing in it, ticks() runs to a later tick.
struct Rig {
    peripheral_status_t rec{};
    std::unique_ptr<PeripheralManager> m;
    std::unique_ptr<QSignalSpy> sent;
    std::shared_ptr<qint64> clockMs = std::make_shared<qint64>(1000000);
    qint64 tickAt = 1000000; // time of the last tick

    Rig()
    {
        m = std::make_unique<PeripheralManager>(nullptr, &rec);
        seams().setPeriodicTimersEnabled(false);
        seams().setClock([clock = clockMs] { return *clock; });
        sent = std::make_unique<QSignalSpy>(m.get(), &PeripheralManager::SendDataToPeri);
    }

    qint64 now() const { return *clockMs; }
    // Time passes: every tick due on the grid runs at its time, and the rule
    // times that are up end, as their timers would.
    void advance(qint64 ms)
    {
        const qint64 target = now() + ms;
        while (tickAt + PeripheralManager::TICK_MS <= target) {
            tickAt += PeripheralManager::TICK_MS;
            *clockMs = tickAt;
            seams().fireDueDeadlines();
            m->onTick();
        }
        *clockMs = target;
        seams().fireDueDeadlines();
    }
    // The clock jumps on without ticks (a long stall of the event loop).
    void jump(qint64 ms)
    {
        *clockMs += ms;
        tickAt += ms;
        seams().fireDueDeadlines();
    }
    // What tests reach beyond the manager's public interface.
    PeripheralManagerTestAccess seams() const { return PeripheralManagerTestAccess(*m); }

    // Frames sent since the last call.
    QList<Sent> takeSent()
    {
        QList<Sent> out;
        for (const QList<QVariant> &args : *sent)
            out.append(decodeSent(args));
        sent->clear();
        return out;
    }

    void deliver(const QByteArray &frame, const QString &from)
    {
        m->PackageDecodeSuccessPeri(frame, from);
    }
    void runeReport(int rune, uint32_t word)
    {
        deliver(deviceFrame(PERI_TYPE_RUNE, uint8_t(rune), PERI_CMD_STATUS, u32le(word)),
                runeIp(rune));
    }
    void airportReport(int airport, int occupancy, uint16_t load)
    {
        deliver(deviceFrame(PERI_TYPE_AIRPORT, uint8_t(airport), PERI_CMD_STATUS,
                            bytes({occupancy, 0xEE}) + u16le(load)),
                airportIp(airport));
    }
    void centralReport(std::initializer_list<int> cards)
    {
        deliver(deviceFrame(PERI_TYPE_CENTRAL, 0, PERI_CMD_STATUS, islandReport(cards)),
                centralIp());
    }
    // Runs to the n-th tick from now.
    void ticks(int n)
    {
        advance(tickAt + qint64(n) * PeripheralManager::TICK_MS - now());
    }
    uint8_t runeStatus(int r) const { return runeStatusOf(rec.big_rune[r].status_owner); }
    uint8_t runeOwner(int r) const { return runeOwnerOf(rec.big_rune[r].status_owner); }
    uint8_t airportStatus(int a) const { return airportStatusOf(rec.airport[a].status_flags); }
};

// Arguments of every emission of a spy, as lists of ints.
inline QList<QList<int>> intArgs(const QSignalSpy &spy)
{
    QList<QList<int>> out;
    for (const QList<QVariant> &args : spy) {
        QList<int> row;
        for (const QVariant &v : args)
            row.append(v.toInt());
        out.append(row);
    }
    return out;
}

// What the console log writes while action runs.
inline QByteArray consoleOutputOf(const std::function<void()> &action)
{
    FILE *out = std::tmpfile();
    if (!out) {
        QTest::qFail("no temporary file for the console", __FILE__, __LINE__);
        return QByteArray();
    }
    consolelog::setOutput(out, 0);
    action();
    std::fflush(out);
    consolelog::setOutput(stdout, -1);
    std::rewind(out);
    QByteArray all;
    char buf[512];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, out)) > 0)
        all.append(buf, static_cast<int>(n));
    std::fclose(out);
    return all;
}

inline void setNetEnv()
{
    qputenv("SKIRMIX_DEVICE_NET", "127.0.0");
}

} // namespace periphtest
