// Turns a double click on one of the registered HP bars into toggled(index);
// the bar never sees the double click, every other event passes through.
#pragma once

#include <QMap>
#include <QObject>

class ProgressBarDBClickFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void registerProgressBar(QObject *bar, int index);

signals:
    void toggled(int index);

protected:
    bool eventFilter(QObject *obj, QEvent *event) override;

private:
    QMap<QObject *, int> bars;
};
