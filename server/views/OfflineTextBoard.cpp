/*
 * Routes fault texts to the labels of a dialog's form. Slot texts go straight to their label,
 * while device texts are first gathered per group and the label then shows the whole sum. The
 * labels and the two fixed texts have to be set before texts arrive, as a label pointer that is
 * still null is skipped.
 */
#include "OfflineTextBoard.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

void OfflineTextBoard::setLabels(QLabel *const slotLabels[12], QLabel *const groupLabels[GroupCount])
{
    for (int i = 0; i < 12; ++i)
        m_slots[i] = slotLabels[i];
    for (int i = 0; i < GroupCount; ++i)
        m_groups[i] = groupLabels[i];
}

void OfflineTextBoard::setTexts(const QString &normal, const QString &separator)
{
    m_normal = normal;
    m_separator = separator;
}

void OfflineTextBoard::setRobotText(int slot, const QString &text)
{
    if (slot < 0 || slot >= 12 || !m_slots[slot])
        return;
    m_slots[slot]->setText(text);
}

void OfflineTextBoard::clearDeviceTexts()
{
    // Only the sums are emptied; a group's label changes at the next appendDeviceText for that
    // group.
    for (QString &text : m_groupTexts)
        text.clear();
}

int OfflineTextBoard::groupOfDevice(int device)
{
    switch (device) {
    case 0:
    case 1:
        return MainBuff;
    case 2:
    case 3:
        return Airport;
    case 4:
    case 5:
        return Magazine;
    case 6:
        return Island;
    default:
        return -1;
    }
}

void OfflineTextBoard::appendDeviceText(int device, const QString &text)
{
    const int group = groupOfDevice(device);
    if (group < 0)
        return;
    QString &acc = m_groupTexts[group];
    acc += text;
    // the island has a single device: no separator
    if (group != Island)
        acc += m_separator;
    // Separators alone count as no fault: if devices 0 and 1 both report an empty text, the sum is
    // just two separators, and trimming the blanks leaves nothing, so the normal text shows.
    if (QLabel *label = m_groups[group])
        label->setText(acc.trimmed().isEmpty() ? m_normal : acc);
}

void OfflineTextBoard::paintBackground(QWidget *dialog)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRect(0, 0, dialog->width(), dialog->height());
    QPainter painter(dialog);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, QBrush(Qt::white));
}
