// Message boxes that the server raises on its own. With SKIRMIX_NO_DIALOGS=1
// (unattended runs, tests) no box is shown: each is answered with its default
// button and its text goes to the given log instead.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// True when SKIRMIX_NO_DIALOGS is set to 1.
bool operatorDialogsSuppressed();

// A modal box with the given icon, title, text and buttons. Returns the
// button pressed, or defaultButton without showing anything when dialogs are
// suppressed (then log receives "title: text").
QMessageBox::StandardButton showOperatorBox(QMessageBox::Icon icon, const QString &title,
                                            const QString &text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton, QWidget *parent,
                                            const std::function<void(const QString &)> &log);
