// One robot panel of the main window: the widgets that show a robot and its
// team client, and the client's state as the panel last showed it.
#pragma once

#include <cstdint>

class MiniMapItem;
class QLabel;
class QProgressBar;
class QPushButton;

struct ClientPanel {
    QLabel *nameLabel = nullptr;       // the logged-in client's name
    QLabel *powerLabel = nullptr;      // the robot's power value
    QLabel *statusLabel = nullptr;     // the robot's status text
    QPushButton *kickButton = nullptr; // disconnects the client; icon shows the login
    QPushButton *shutdownButton = nullptr;
    QProgressBar *hpBar = nullptr;
    uint8_t online = 0;                // the client is logged in
    uint8_t ready = 0;                 // the client has reported ready
    MiniMapItem *miniMapItem = nullptr;
};
