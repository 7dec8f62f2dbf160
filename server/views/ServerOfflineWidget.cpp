/*
 * Shows faults and anchor reception in a dialog. Unit and device texts pass straight to the shared
 * text board, while anchor marks collect in an array of flags. Setting or resetting the flags
 * leaves the icons alone until updateAnchorIcons is called, so a refresh has to end with that
 * call.
 */
#include "ServerOfflineWidget.h"
#include "ui_ServerOfflineWidget.h"

#include "SkirmixResources.h"

#include <QPixmap>

ServerOfflineWidget::ServerOfflineWidget(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ServerOfflineWidget)
{
    skirmixInitResources();
    ui->setupUi(this);
    // A side window of the main window: it never keeps the program running
    // once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_board.attach(ui, tr("正常"), tr("    "));
}

ServerOfflineWidget::~ServerOfflineWidget()
{
    delete ui;
}

void ServerOfflineWidget::setRobotText(int slot, QString text)
{
    m_board.setRobotText(slot, text);
}

void ServerOfflineWidget::clearDeviceTexts()
{
    m_board.clearDeviceTexts();
}

void ServerOfflineWidget::appendDeviceText(int device, QString text)
{
    m_board.appendDeviceText(device, text);
}

void ServerOfflineWidget::setAnchorsOnline(gps_data_t gps)
{
    const uint8_t mask = gps.anchor_mask;
    // A mask of 5 (binary 101) marks anchors 0 and 2. Bits 6 and 7 have no anchor here and are not
    // looked at. Marks from several records add up until resetAnchorsOnline.
    for (int i = 0; i < kAnchorCount; ++i)
        if (mask & (1u << i))
            m_anchorsOnline[i] = true;
}

void ServerOfflineWidget::resetAnchorsOnline()
{
    for (bool &online : m_anchorsOnline)
        online = false;
}

void ServerOfflineWidget::updateAnchorIcons()
{
    // The array order ties each label to the flag of the same index.
    QLabel *const labels[kAnchorCount] = {ui->uwb_anchor_0, ui->uwb_anchor_1, ui->uwb_anchor_2,
                                          ui->uwb_anchor_3, ui->uwb_anchor_4, ui->uwb_anchor_5};
    static const QString ok = QStringLiteral(":/Resources/ok_mini.png");
    static const QString alert = QStringLiteral(":/Resources/alert_mini.png");
    for (int i = 0; i < kAnchorCount; ++i)
        labels[i]->setPixmap(QPixmap(m_anchorsOnline[i] ? ok : alert));
}

void ServerOfflineWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    OfflineTextBoard::paintBackground(this);
}
