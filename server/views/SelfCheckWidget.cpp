#include "SelfCheckWidget.h"
#include "ui_SelfCheckWidget.h"

#include "SkirmixResources.h"

#include <QPainter>
#include <QPainterPath>

SelfCheckWidget::SelfCheckWidget(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SelfCheckWidget)
{
    skirmixInitResources();
    ui->setupUi(this);
    // A side window of the main window: it never keeps the program running
    // once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    QLabel *const slotLabels[12] = {ui->red1, ui->red2, ui->red3, ui->red4, ui->red5,
                                    ui->blue1, ui->blue2, ui->blue3, ui->blue4, ui->blue5,
                                    ui->redbase, ui->bluebase};
    QLabel *const groupLabels[OfflineTextBoard::GroupCount] = {ui->mainbuff, ui->airport, ui->magazine, ui->island};
    m_board.setLabels(slotLabels, groupLabels);
    m_board.setTexts(tr("正常"), tr("    "));
}

SelfCheckWidget::~SelfCheckWidget()
{
    delete ui;
}

void SelfCheckWidget::setRobotText(int slot, QString text)
{
    m_board.setRobotText(slot, text);
}

void SelfCheckWidget::clearDeviceTexts()
{
    m_board.clearDeviceTexts();
}

void SelfCheckWidget::appendDeviceText(int device, QString text)
{
    m_board.appendDeviceText(device, text);
}

void SelfCheckWidget::on_Ingore_clicked()
{
    emit IngoreCurrentCheckItem();
    done(0);
}

void SelfCheckWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRect(0, 0, width(), height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, QBrush(Qt::white));
}
