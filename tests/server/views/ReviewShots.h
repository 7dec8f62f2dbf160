// Pictures the view tests write for a human look (not compared).
#pragma once

#include <QString>

class QImage;
class QWidget;

// Saves the image as <build dir>/views-review/<name>.png; returns the path.
QString saveReviewShot(const QImage &image, const QString &name);
// Renders the widget (with its children) and saves it the same way.
QString saveReviewShot(QWidget *widget, const QString &name);

// Shows the window, waits until it is on screen and returns its picture, so
// that spin boxes, tables and styled widgets draw as the operator sees them.
QImage showAndGrab(QWidget *window);

// True when the picture has hardly any colours (nothing was drawn).
bool looksBlank(const QImage &image);

// In a QtTest function: checks that the picture is not blank and saves it
// as <name>.png like the others. A failed check fails the calling test.
void takeReviewShot(const QImage &image, const QString &name);
// The same for a window: shows it, checks that its picture holds the whole
// window and is not blank, and saves it.
void takeReviewShot(QWidget *window, const QString &name);
