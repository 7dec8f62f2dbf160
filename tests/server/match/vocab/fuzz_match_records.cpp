// Arbitrary bytes as robot-link payloads: every record decoder and the
// module-log text reader must stay inside the given bytes, and every decoded
// record must encode back to exactly the bytes it came from.
#include "GameStatus.h"
#include "RobotProtocol.h"

#include <cstdlib>
#include <cstring>

namespace {

template <typename Record>
void roundTrip(const QByteArray &bytes)
{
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
    // An exact-size heap copy, so reading past it is caught.
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));

    roundTrip<game_status_t>(bytes);
    roundTrip<robot_entry_t>(bytes);
    roundTrip<robot_status_t>(bytes);
    roundTrip<module_status_t>(bytes);
    roundTrip<gps_data_t>(bytes);
    roundTrip<robot_command_t>(bytes);
    roundTrip<hp_change_t>(bytes);
    roundTrip<weapon_fire_t>(bytes);
    roundTrip<rune_report_t>(bytes);
    roundTrip<buff_notice_t>(bytes);

    const QByteArray text = moduleLogText(bytes);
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
