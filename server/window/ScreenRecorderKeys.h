// The start (F7) and stop (F8) keys of the external screen recorder. The
// default writes a log line for each key and, when configured, runs a
// program for it without a shell: SKIRMIX_RECORDER_START and
// SKIRMIX_RECORDER_STOP each hold a program path, optionally followed by
// arguments separated by blanks. Nothing is sent to other windows.
#pragma once

#include <QString>

#include <functional>

class ScreenRecorderKeys {
public:
    enum Key { StartKey = 0x76, StopKey = 0x77 }; // F7, F8

    virtual ~ScreenRecorderKeys() = default;
    virtual void press(Key key) = 0;
};

class DefaultScreenRecorderKeys : public ScreenRecorderKeys {
public:
    using LogFn = std::function<void(const QString &)>;
    explicit DefaultScreenRecorderKeys(LogFn log);
    void press(Key key) override;

private:
    LogFn log;
};
