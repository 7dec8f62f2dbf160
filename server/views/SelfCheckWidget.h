// The pre-match self-check dialog: what the main window found missing or
// faulty, per unit slot and per field-device group, and a button to ignore
// those faults and go on with the match. It only shows what it is given.
#pragma once

#include "OfflineTextBoard.h"

#include <QDialog>

class QLabel;

namespace Ui {
class SelfCheckWidget;
}

class SelfCheckWidget : public QDialog
{
    Q_OBJECT

public:
    explicit SelfCheckWidget(QWidget *parent = nullptr);
    ~SelfCheckWidget() override;

    // Slot 0-11 shows the text unchanged; other slots are ignored.
    void setRobotText(int slot, QString text);
    // Empties the four group texts; the labels keep what they show.
    void clearDeviceTexts();
    // Adds the text of device 0-6 to its group and shows the group: its texts
    // with four blanks after each (the island without), or "正常".
    void appendDeviceText(int device, QString text);

signals:
    void IngoreCurrentCheckItem();

private slots:
    void on_Ingore_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::SelfCheckWidget *ui;
    OfflineTextBoard m_board;
};
