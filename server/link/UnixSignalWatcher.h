// Turns SIGINT/SIGTERM into a Qt signal in the thread that owns the watcher,
// by the self-pipe trick: the handler only writes one byte to a socket pair.
#pragma once

#include <QObject>
#include <initializer_list>

class QSocketNotifier;

class UnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit UnixSignalWatcher(std::initializer_list<int> signalList, QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

signals:
    void unixSignal(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *notifier = nullptr;
};
