// Writes the operator's log to "<appdir>/Logs/<yyyy-MM-dd>_<name>.log", one
// file per day and log name. Lives in a thread of its own and is driven by
// queued signals, so disk writes never hold up the caller. Every line is
// flushed as it is written; the file is closed (and removed when empty) by
// closeLogManager.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QFile;
class QTextCodec;

class LogManager : public QObject {
    Q_OBJECT
public:
    // name is not used (the log name comes with rcvInitLogManager); the writer
    // never has a parent, so it can be moved to its thread.
    explicit LogManager(QString name = QString(), bool bAddTime = true, QObject *parent = nullptr);
    ~LogManager() override;

    // Path of the open (or last opened) file; empty before rcvInitLogManager.
    QString fileName() const;
    bool isOpen() const;

public slots:
    // Opens today's file: appending with bAppend, else truncating it.
    void rcvInitLogManager(QString name, bool bAddTime, bool bAppend);
    // Writes one line: "[hh:mm:ss.zzz] " when time stamps are on, the text,
    // CR LF; GBK-encoded.
    void append(QString szText);
    // Closes the file and removes it when nothing was written to it.
    void closeLogManager();

private:
    void closeFile();

    std::unique_ptr<QFile> file;
    bool addTime;
    QTextCodec *codec;
};
