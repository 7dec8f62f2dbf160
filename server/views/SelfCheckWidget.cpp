#include "SelfCheckWidget.h"
#include "ui_SelfCheckWidget.h"

#include "SkirmixResources.h"


SelfCheckWidget::SelfCheckWidget(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SelfCheckWidget)
{
    skirmixInitResources();
    ui->setupUi(this);
    // A side window of the main window: it never keeps the program running
    // once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_board.attach(ui, tr("正常"), tr("    "));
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
    OfflineTextBoard::paintBackground(this);
}
