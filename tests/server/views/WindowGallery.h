// The referee server's windows as a reviewer opens them, in English or in
// the program's Chinese translation: each page of the main window's form, the
// form as the referee sees it, and every dialog and view, filled with the
// kind of contents they show in a match.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

// The windows, by name: "form_page_<index>_<page>" for each of the six pages
// of the form; then "form_operations_running", the form as the running
// window shows it (only the Operations page left, the log view in its place
// and the window's own start-up texts), and the dialogs and views.
QStringList galleryFormPageNames();
QStringList galleryViewNames();
QStringList galleryWindowNames(); // both lists

// QtTest data: the columns "language" and "window", a row for each of the
// windows in English ("en") and in Chinese ("zh").
void addGalleryRows(const QStringList &windows);

// Builds and fills the named window (not shown) in the language: "en" is the
// program's own texts, "zh" its Chinese translation, installed while the
// window is built. Null for an unknown name or a translation that does not
// load.
std::unique_ptr<QWidget> openGalleryWindow(const QString &name, const QString &language);

// The HP-loss causes of the chart's legend, in the main window's order.
QStringList pieChartCauses();

// The HP-loss chart of a killed robot over robot box 1 of the running form:
// a slice for each cause with the share of a typical kill, or only the
// cause with index onlyCause (so its legend row is the first).
std::unique_ptr<QWidget> openPieChartPanel(const QString &language, QWidget **chart, int onlyCause = -1);

// The size the form's window is given (1366 x 932).
extern const int kFormWidth;
extern const int kFormHeight;
