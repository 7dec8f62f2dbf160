// SoundOutput on a Phonon media object of the music category.
#pragma once

#include "SoundOutput.h"

#include <QString>

namespace Phonon {
// The forward declaration is enough for the pointer member and keeps Phonon's headers out of the
// files that include this one.
class MediaObject;
}

class PhononSoundOutput : public SoundOutput
{
public:
    explicit PhononSoundOutput(const QString &file);
    ~PhononSoundOutput() override;

    bool isValid() const override;
    State state() const override;
    qint64 currentTime() const override;
    qint64 totalTime() const override;
    void seek(qint64 time) override;
    void play() override;
    void stop() override;

private:
    // Owned by this object, which deletes it in its destructor.
    Phonon::MediaObject *m_player = nullptr;
};
