// Plays one match sound (an mp3 file). play() lets a sound that is playing go
// on, resumes a paused one and restarts one that is paused at its end; a
// missing or unplayable file only means the sound is not heard.
#pragma once

#include "SoundOutput.h"

#include <QString>

#include <memory>

class SoundPlayer
{
public:
    // Plays the file through Phonon.
    explicit SoundPlayer(const QString &file);
    // Plays through the given output (tests pass a fake).
    SoundPlayer(const QString &file, std::unique_ptr<SoundOutput> output);
    ~SoundPlayer();

    SoundPlayer(const SoundPlayer &) = delete;
    SoundPlayer &operator=(const SoundPlayer &) = delete;

    void play();
    void stop();

    const QString &file() const { return m_file; }

private:
    void checkOutput();

    QString m_file;
    std::unique_ptr<SoundOutput> m_player;
};
