// The offline-module dialog: refreshed every second whatever the match state
// with what is offline or faulty (unit slots and field-device groups, the
// same rules as the self-check dialog), and which UWB anchors the robots
// currently hear.
#pragma once

#include "OfflineTextBoard.h"
#include "RobotProtocol.h"

#include <QDialog>

namespace Ui {
class ServerOfflineWidget;
}

class ServerOfflineWidget : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kAnchorCount = 6;

    explicit ServerOfflineWidget(QWidget *parent = nullptr);
    ~ServerOfflineWidget() override;

    void setRobotText(int slot, QString text);
    void clearDeviceTexts();
    void appendDeviceText(int device, QString text);

    // Marks anchor i (0-5) as heard for each bit i of the record's anchor
    // mask; never clears one.
    void setAnchorsOnline(gps_data_t gps);
    // Clears all six marks.
    void resetAnchorsOnline();
    // Shows a tick for each heard anchor, the alert mark for the others.
    void updateAnchorIcons();

    bool anchorOnline(int anchor) const
    {
        return anchor >= 0 && anchor < kAnchorCount && m_anchorsOnline[anchor];
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::ServerOfflineWidget *ui;
    OfflineTextBoard m_board;
    bool m_anchorsOnline[kAnchorCount] = {false, false, false, false, false, false};
};
