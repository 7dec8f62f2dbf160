// What a SoundPlayer needs of a media object: its state, position and
// length, and seek/play/stop. The program uses Phonon behind it; tests put a
// recording fake in its place.
#pragma once

#include <QtGlobal>

class SoundOutput
{
public:
    enum State { Loading, Stopped, Playing, Buffering, Paused, Error };

    virtual ~SoundOutput() = default;

    virtual bool isValid() const = 0;
    virtual State state() const = 0;
    virtual qint64 currentTime() const = 0; // milliseconds
    virtual qint64 totalTime() const = 0;   // milliseconds
    virtual void seek(qint64 time) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
};
