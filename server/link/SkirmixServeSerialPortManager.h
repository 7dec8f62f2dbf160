#pragma once
#include <QObject>
#include <QByteArray>
class SkirmixServeSerialPortManager : public QObject {
    Q_OBJECT
public:
    explicit SkirmixServeSerialPortManager(QObject *parent = nullptr) : QObject(parent) {}
signals:
    void appendServerLog(QString text, int logType);
    void robotCmdReceived(QByteArray frame);
    void sendByteRate(int bytes);
public slots:
    void initPortManager() {}
    void onCloseSerialPort() {}
};
