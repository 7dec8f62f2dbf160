// Measures every text a window draws (label and button texts, check-box
// texts, group titles, tab titles, header sections, table cells, line-edit
// and spin-box values, progress-bar texts) against the room its widget and
// the widget's ancestors give it, as the style lays the widget out.
#pragma once

#include <QList>
#include <QPoint>
#include <QVector>
#include <QRect>
#include <QSize>
#include <QString>

class QFont;
class QWidget;

// A text laid out in a font: the box by which a widget aligns it (the
// widest line's advance by the sum of the line heights, each line as tall as
// the tallest font it uses, for a Chinese text in a Latin font takes its
// glyphs from a fallback font) and the ink of its glyphs, drawn as a widget
// draws them, relative to that box.
struct TextBox {
    QSize box;
    QVector<QPoint> pixels; // the pixels its glyphs cover at least half, in the box
    QRect ink;              // their bounds
};

// lineWidth < 0 keeps each paragraph on one line; otherwise lines wrap at
// word boundaries as a word-wrapping label wraps them.
TextBox textBox(const QString &text, const QFont &font, QWidget *device, int lineWidth = -1);
TextBox richTextBox(const QString &html, const QFont &font, int lineWidth = -1);

struct ClippedText {
    QString widget;    // object name of the widget (or of its named owner)
    QString part;      // "text", "title", "tab 2", "header 3", "cell 1,0", ...
    QString text;
    QRect needed;      // the text's ink (its box where it has none), in the widget
    QRect room;        // what the widget and its ancestors leave visible there
    QString clippedBy; // the widget whose edge cuts it

    QString describe() const;
};

// The texts drawn by the widgets under `root` (root included) that are
// visible to it and do not fit. Only widgets visible to root are measured,
// so for a tab widget only its current page counts.
QList<ClippedText> clippedTexts(QWidget *root);
