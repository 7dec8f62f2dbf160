#include "ConfirmDlg.h"
#include "ui_ConfirmDlg.h"

#include "RefereeTexts.h"
#include "SkirmixResources.h"

#include <QKeyEvent>
#include <QTime>

namespace {

constexpr int32_t kAbsentHp = HP_OFFLINE; // robot or base absent or offline
constexpr uint8_t kBaseType = 0x80;

const QPoint kEmblemRed(10, 150);
const QPoint kEmblemBlue(410, 150);
const QPoint kEmblemHidden(-298, -360);

} // namespace

ConfirmDlg::ConfirmDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ConfirmDlg)
{
    skirmixInitResources();
    ui->setupUi(this);
    // a title bar with the title alone: no close, minimise or maximise
    setWindowFlags(Qt::CustomizeWindowHint | Qt::Dialog | Qt::WindowTitleHint);
    connect(ui->BTN_CONFIRM, &QPushButton::clicked, this, &ConfirmDlg::onConfirmed);

    // Qt hands no font down from a widget that a style sheet applies to, and
    // here every widget has one (the button look, the team colours). So the
    // two "Residual HP" boxes are given their team box's font: the red one
    // keeps its own normal weight, the blue one stays bold.
    QFont redHp = ui->groupBox_red->font();
    redHp.setWeight(ui->groupBox_3->font().weight());
    ui->groupBox_3->setFont(redHp);
    ui->groupBox_4->setFont(ui->groupBox_red_2->font());

    QLabel *red[5] = {ui->label_HP_1, ui->label_HP_2, ui->label_HP_3, ui->label_HP_4, ui->label_HP_5};
    QLabel *blue[5] = {ui->label_HP_6, ui->label_HP_7, ui->label_HP_8, ui->label_HP_9, ui->label_HP_10};
    for (int i = 0; i < 5; ++i) {
        redHpLabels[i] = red[i];
        blueHpLabels[i] = blue[i];
    }
}

ConfirmDlg::~ConfirmDlg()
{
    delete ui;
}

void ConfirmDlg::setRobotType(uint8_t slot, uint8_t type)
{
    if (slot < 10)
        robotTypes[slot] = type;
}

void ConfirmDlg::setTeamNames(const QString &red, const QString &blue)
{
    ui->label_red_name->setText(red);
    ui->label_blue_name->setText(blue);
}

void ConfirmDlg::setGameInfo(const round_result_t &result)
{
    ui->textEdit->clear();
    ui->label_result->setText(result.win_basis);

    int redTotal = 0;
    int blueTotal = 0;
    const auto showRobot = [this](QLabel *label, int32_t hp, uint8_t type, int &total) {
        if (hp == kAbsentHp) {
            label->setText(tr("None"));
            return;
        }
        label->setText(QStringLiteral("%1/%2").arg(hp).arg(maxHpOfType(type)));
        total += hp;
    };
    for (int p = 0; p < 5; ++p) {
        showRobot(redHpLabels[p], result.red_robot_hp[p], robotTypes[p], redTotal);
        showRobot(blueHpLabels[p], result.blue_robot_hp[p], robotTypes[5 + p], blueTotal);
    }

    const int32_t redBase = result.base_red_hp == kAbsentHp ? 0 : result.base_red_hp;
    const int32_t blueBase = result.base_blue_hp == kAbsentHp ? 0 : result.base_blue_hp;
    ui->label_HP_base1->setText(QStringLiteral("%1/%2").arg(redBase).arg(maxHpOfType(kBaseType)));
    ui->label_HP_base2->setText(QStringLiteral("%1/%2").arg(blueBase).arg(maxHpOfType(kBaseType)));
    redTotal += redBase;
    blueTotal += blueBase;

    ui->label_no->setText(QString::number(result.game_id));
    ui->label_start_time->setText(result.start_time);
    ui->label_end_time->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    ui->label_time_used->setText(tr("%1").arg(result.time_interval));

    ui->groupBox_3->setTitle(tr("Residual HP:%1").arg(redTotal));
    ui->groupBox_4->setTitle(tr("Residual HP:%1").arg(blueTotal));

    // The emblem goes over the winner's box; a draw, or a winner that the
    // team ids cannot tell, moves it out of sight.
    const bool red = result.winner_team_id == result.red_team_id;
    const bool blue = result.winner_team_id == result.blue_team_id;
    if (red == blue)
        ui->label_winner_logo->move(kEmblemHidden);
    else if (red)
        ui->label_winner_logo->move(kEmblemRed);
    else
        ui->label_winner_logo->move(kEmblemBlue);
    repaint();
}

void ConfirmDlg::confirmScore()
{
    emit scoreConfirm(true);
}

void ConfirmDlg::onConfirmed()
{
    accept();
}

void ConfirmDlg::keyPressEvent(QKeyEvent *event)
{
    // The referee leaves through "Confirm" only.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
