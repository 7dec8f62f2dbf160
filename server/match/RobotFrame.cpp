/*
 * Takes a raw buffer apart into a RobotFrame: read() checks the size, splits header and data, and
 * picks the kind from the command id. Reports tied to a unit go through gated(), which sets the
 * slot only on success, so callers have to test the kind before they use the slot or a decoded
 * record.
 */
#include "RobotFrame.h"

// The id range depends on the type. Id 3 is valid for a robot but refused for a base, which
// slotOfRobot() would otherwise put in the slot of red robot 3.
bool isKnownUnit(uint8_t robot_type, uint8_t robot_id)
{
    if (isRobotType(robot_type))
        return robot_id >= ROBOT_ID_MIN && robot_id <= ROBOT_ID_MAX;
    if (robot_type == ROBOT_TYPE_BASE)
        return robot_id == BASE_ID_RED || robot_id == BASE_ID_BLUE;
    return false;
}

namespace {

// Decodes a unit's payload record when the unit and the length pass the gate.
template <typename Record>
RobotFrame::Kind gated(RobotFrame &f, Record *out, RobotFrame::Kind kind)
{
    // A payload longer than the record passes, and its extra bytes are not decoded.
    if (!isKnownUnit(f.header.robot) || !recordFromByteArray(f.data, out))
        return RobotFrame::Dropped;
    f.slot = slotOfRobot(f.header.robot);
    return kind;
}

} // namespace

RobotFrame RobotFrame::read(const QByteArray &frame)
{
    RobotFrame f;
    // Has to precede the header read, which needs that many bytes to be present.
    if (frame.size() < int(FRAME_OVERHEAD))
        return f;
    const auto *p = reinterpret_cast<const uint8_t *>(frame.constData());
    const CommonHeader header = CommonHeader::read(p);
    const int whole = int(header.data_length) + int(FRAME_OVERHEAD);
    if (frame.size() < whole)
        return f;
    f.header = header;
    f.bytes = frame.left(whole);
    f.data = frame.mid(int(FRAME_HEADER_SIZE), header.data_length);

    switch (header.cmd_id) {
    case ROBOT_CMD_STATUS:
        f.kind = gated(f, &f.status, Status);
        break;
    case ROBOT_CMD_RUNE:
        f.kind = gated(f, &f.rune, Rune);
        break;
    case ROBOT_CMD_HP_CHANGE:
        f.kind = gated(f, &f.hpChange, HpChange);
        break;
    case ROBOT_CMD_WEAPON_FIRE:
        f.kind = gated(f, &f.weaponFire, WeaponFire);
        break;
    case ROBOT_CMD_MODULE_LOG:
        f.kind = ModuleLog;
        f.logText = moduleLogText(f.data);
        break;
    case ROBOT_CMD_RELAY:
        f.kind = Relay;
        break;
    default:
        f.kind = Other;
        break;
    }
    return f;
}
