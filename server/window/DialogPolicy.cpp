/*
 * Decides at each call, from the environment, whether a message box runs modally or is answered at
 * once with its default button.
 */
#include "DialogPolicy.h"

#include <QtGlobal>

bool operatorDialogsSuppressed()
{
    return qEnvironmentVariable("SKIRMIX_NO_DIALOGS") == QLatin1String("1");
}

QMessageBox::StandardButton showOperatorBox(QMessageBox::Icon icon, const QString &title,
                                            const QString &text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton, QWidget *parent,
                                            const std::function<void(const QString &)> &log)
{
    if (operatorDialogsSuppressed()) {
        if (log)
            log(title + QStringLiteral(": ") + text);
        return defaultButton;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    // Left to itself, Qt guesses the format, and a text that looks like HTML would be shown with
    // its tags interpreted.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
