// What the self-check and the offline-module dialogs share: their text rules,
// one label per unit slot (0-4 red robots 1-5, 5-9 blue robots 1-5, 10 red
// base, 11 blue base) and four device groups (big runes 0-1, airports 2-3,
// bullet stations 4-5, island controller 6) whose texts add up until cleared;
// the wiring of their forms' labels; and their plain white background.
#pragma once

#include <QString>

class QLabel;
class QWidget;

class OfflineTextBoard
{
public:
    enum Group { MainBuff, Airport, Magazine, Island, GroupCount };

    // slotLabels: the twelve slot labels in slot order; groupLabels: the four group
    // labels in Group order. normal and separator are the dialog's own
    // translations of "正常" and of the four-blank separator.
    void setLabels(QLabel *const slotLabels[12], QLabel *const groupLabels[GroupCount]);
    void setTexts(const QString &normal, const QString &separator);

    // Wires a dialog's generated form, which names its slot labels red1-red5,
    // blue1-blue5, redbase, bluebase and its group labels mainbuff, airport,
    // magazine, island, and sets the two texts.
    template <class Form>
    void attach(const Form *ui, const QString &normal, const QString &separator)
    {
        QLabel *const slotLabels[12] = {ui->red1,  ui->red2,  ui->red3,  ui->red4,    ui->red5,   ui->blue1,
                                        ui->blue2, ui->blue3, ui->blue4, ui->blue5, ui->redbase, ui->bluebase};
        QLabel *const groupLabels[GroupCount] = {ui->mainbuff, ui->airport, ui->magazine, ui->island};
        setLabels(slotLabels, groupLabels);
        setTexts(normal, separator);
    }

    // Fills the whole dialog white (its paintEvent).
    static void paintBackground(QWidget *dialog);

    void setRobotText(int slot, const QString &text);
    void clearDeviceTexts();
    void appendDeviceText(int device, const QString &text);

    const QString &groupText(Group group) const { return m_groupTexts[group]; }
    static int groupOfDevice(int device); // -1 for an unknown device

private:
    QLabel *m_slots[12] = {};
    QLabel *m_groups[GroupCount] = {};
    QString m_groupTexts[GroupCount];
    QString m_normal;
    QString m_separator;
};
