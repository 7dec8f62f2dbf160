// The operator-log panel on the right of the main window: a "Server" and a
// "Robots" list; each line carries the time it was shown, a colour and an
// icon by its line type (LOG_TYPE_*).
#pragma once

#include <QIcon>
#include <QWidget>

#include <array>

class QListWidget;

namespace Ui {
class LogsDlg;
}

class LogsDlg : public QWidget
{
    Q_OBJECT

public:
    // Lines the Server list keeps; one more is added before the oldest goes.
    static constexpr int kMaxKeptBeforeAdd = 300;

    explicit LogsDlg(QWidget *parent = nullptr);
    ~LogsDlg() override;

    // Appends "[ hh:mm:ss]\t" + text to the Server list, coloured and with
    // the icon of its type (0-4); any other type gives a plain line. The
    // oldest line is dropped first once the list holds more than 300.
    void addServerLine(const QString &text, int type);

    // For tests and the main window: the two lists of the form.
    QListWidget *serverList() const;
    QListWidget *robotsList() const;

signals:
    // Empties both lists.
    void resetListWidget();

private:
    Ui::LogsDlg *ui;
    // The icons of the line types LOG_TYPE_MESSAGE .. LOG_TYPE_SYSTEM.
    std::array<QIcon, 5> lineIcons;
};
