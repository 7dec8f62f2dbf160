// One robot panel of the main window: the widgets that show a robot and its
// team client, and the client's state as the panel last showed it.
#pragma once

#include <QString>

#include <cstdint>

class MiniMapItem;
class QLabel;
class QProgressBar;
class QPushButton;

// A text made from a key, made again only when the key changes: a robot's
// report that changes none of its figures formats none of its texts.
template <typename Key>
class TextOf {
public:
    template <typename Make>
    const QString &get(Key key, Make make)
    {
        if (!made || key != last) {
            text = make();
            last = key;
            made = true;
        }
        return text;
    }

private:
    bool made = false;
    Key last{};
    QString text;
};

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
    // The texts of the robot's last report, by what they were made from.
    TextOf<uint8_t> typeText;     // robot type
    TextOf<uint64_t> statusText;  // uid and RSSI
    TextOf<int> hpFormat;         // the type's most HP
    TextOf<uint64_t> voltageText; // voltage and current, as their bits
};
