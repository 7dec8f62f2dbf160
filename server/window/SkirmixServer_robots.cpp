// Robot frames, the robot command queue, the reconnect restore of HP, HP
// changes, weapon fire, the HP-loss charts and the maximum-HP settings.
#include "SkirmixServer.h"

#include "SkirmixServerForm.h"

void SkirmixServer::onRobotCmdReceived(QByteArray frame)
{
    Q_UNUSED(frame);
}

void SkirmixServer::sendDataToRobot(const robot_property_t &, uint16_t, const void *, int, uint8_t, uint8_t)
{
}

void SkirmixServer::sendCommandToAll(uint16_t code)
{
    Q_UNUSED(code);
}

void SkirmixServer::killRobot(const robot_property_t &)
{
}

void SkirmixServer::killAllRobots()
{
}

void SkirmixServer::clearCommandQueue()
{
    cmdNextSeq.fill(0);
    cmdEchoedSeq.fill(0);
}

void SkirmixServer::requestResync(int slot)
{
    if (slot >= 0 && slot < SLOT_COUNT)
        cmdResync[static_cast<size_t>(slot)] = 1;
}

int SkirmixServer::configuredMaxHp(uint8_t type) const
{
    switch (type) {
    case ROBOT_TYPE_BASE:
        return static_cast<int>(maxHp[0]);
    case ROBOT_TYPE_HERO:
        return static_cast<int>(maxHp[1]);
    case ROBOT_TYPE_INFANTRY:
        return static_cast<int>(maxHp[2]);
    case ROBOT_TYPE_ENGINEER:
        return static_cast<int>(maxHp[3]);
    default:
        return 1000;
    }
}

void SkirmixServer::HealRobot(const robot_property_t &, int, int) {}
void SkirmixServer::onKickOffClicked() {}
void SkirmixServer::onShutdownClicked() {}
void SkirmixServer::onRobotProgressBarDBClicked(int) {}
void SkirmixServer::on_text_amp_clicked() {}
void SkirmixServer::isOn_Island(gps_data_t) {}
void SkirmixServer::displayPieChart(int, uint8_t) {}
void SkirmixServer::on_hpset_change_clicked() {}
void SkirmixServer::on_hpset_save_clicked() {}
void SkirmixServer::on_save_uwb_angel_clicked() {}
void SkirmixServer::uwb_checked(bool) {}
void SkirmixServer::uwb_direction_checked(bool) {}
