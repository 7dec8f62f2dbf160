// The round-result dialog shown at game over: result text, game number,
// start, end and duration, the team names, every robot's and base's HP left
// against its maximum, each team's total and the winner emblem. The round
// counts as confirmed as it opens (confirmScore); "Confirm" only closes it.
#pragma once

#include "GameStatus.h"

#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;

namespace Ui {
class ConfirmDlg;
}

class ConfirmDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ConfirmDlg(QWidget *parent = nullptr);
    ~ConfirmDlg() override;

    // Robot type (1 infantry, 2 hero, 3 engineer) of slot 0-9 (red robots 1-5,
    // then blue robots 1-5) as last reported; other slots are ignored.
    void setRobotType(uint8_t slot, uint8_t type);
    // Both names are shown as plain text.
    void setTeamNames(const QString &red, const QString &blue);
    // Fills the dialog from the round result and empties the remarks box.
    void setGameInfo(const round_result_t &result);
    // Emits scoreConfirm(true).
    void confirmScore();

    // What the main window copies into the round result on confirmation;
    // nothing in the dialog changes it, so it stays empty.
    QString remarks;

    uint8_t robotType(int slot) const { return (slot >= 0 && slot < 10) ? robotTypes[slot] : 0; }

signals:
    void scoreConfirm(bool bValid);

public slots:
    void onConfirmed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui::ConfirmDlg *ui;
    uint8_t robotTypes[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QLabel *redHpLabels[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    QLabel *blueHpLabels[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};
