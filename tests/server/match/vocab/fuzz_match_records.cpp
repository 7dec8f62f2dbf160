// Arbitrary bytes as robot-link payloads: every record decoder and the
// module-log text reader must stay inside the given bytes, and every decoded
// record must encode back to exactly the bytes it came from.
#include "GameStatus.h"
#include "RobotProtocol.h"

#include <cstdlib>
#include <cstring>

namespace {

template <typename Record>
void roundTrip(const uint8_t *data, size_t size, const QByteArray &bytes)
{
    // Decoding straight from libFuzzer's buffer, which is exactly `size`
    // bytes long, lets the address sanitizer catch any read past the end.
    if (size >= static_cast<size_t>(Record::WIRE_SIZE)) {
        const Record direct = Record::fromBytes(data);
        uint8_t out[Record::WIRE_SIZE];
        direct.toBytes(out);
        if (std::memcmp(out, data, sizeof out) != 0)
            std::abort();
    }

    // The QByteArray helper refuses short input and reads the same bytes.
    Record r;
    if (!recordFromByteArray(bytes, &r)) {
        if (bytes.size() >= Record::WIRE_SIZE)
            std::abort();
        return;
    }
    const QByteArray back = recordToByteArray(r);
    if (back != bytes.left(Record::WIRE_SIZE))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));

    roundTrip<game_status_t>(data, size, bytes);
    roundTrip<robot_entry_t>(data, size, bytes);
    roundTrip<robot_status_t>(data, size, bytes);
    roundTrip<module_status_t>(data, size, bytes);
    roundTrip<gps_data_t>(data, size, bytes);
    roundTrip<robot_command_t>(data, size, bytes);
    roundTrip<hp_change_t>(data, size, bytes);
    roundTrip<weapon_fire_t>(data, size, bytes);
    roundTrip<rune_report_t>(data, size, bytes);
    roundTrip<buff_notice_t>(data, size, bytes);

    // The text reader on the exact buffer: it must stop at its end.
    const QByteArray text = moduleLogText(data, static_cast<int>(size));
    if (text != moduleLogText(bytes))
        std::abort();
    if (text.size() >= bytes.size() && !bytes.isEmpty())
        std::abort();
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            std::abort();
    }
    if (size >= 2 && data[1] != 0 && text.isEmpty())
        std::abort();
    return 0;
}
