// Starts the server's link layer: the log-file writer, the client server
// (with the field-device link) and the robot link, each in a thread of its
// own, and stops them cleanly, closing the log file last. The operator-log
// lines of the links go to the console and, prefixed "[S] - ", to the log file.
#pragma once

#include "LogTypes.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>

class LogManager;
class QThread;
class SocketManager;
class SocketRobotManager;

class LinkRuntime : public QObject {
    Q_OBJECT
public:
    explicit LinkRuntime(QObject *parent = nullptr);
    ~LinkRuntime() override;

    // Creates the three workers, moves each to its own thread and starts them.
    void start();
    // Closes the sockets, writes the last line, closes the log file and ends
    // the threads. Safe to call twice.
    void stop();

    quint64 robotFramesReceived() const { return robotFrames.load(); }
    quint64 deviceFramesReceived() const { return deviceFrames.load(); }

signals:
    void sendInitLogManager(QString name, bool bAddTime, bool bAppend);
    void appendToLogManager(QString szText);
    void startServer();
    void startRobotServer();

public slots:
    // One operator-log line: to the console, then to the log file.
    void appendServerLog(QString szText, int logType = LOG_TYPE_MESSAGE);
    void onRobotCmdReceived(QByteArray frame);
    void onPeripheralFrame(QByteArray frame, QString senderIp);

private:
    QThread *logThread = nullptr;
    QThread *clientThread = nullptr;
    QThread *robotThread = nullptr;
    LogManager *logManager = nullptr;
    SocketManager *socketManager = nullptr;
    SocketRobotManager *robotManager = nullptr;
    std::atomic<quint64> robotFrames{0};
    std::atomic<quint64> deviceFrames{0};
    bool running = false;
};
