/*
 * Forwards the SoundOutput calls to a Phonon player created for one local file, and translates
 * Phonon's states into those of the interface. Each call copes with a null player: the state is
 * then Error, times are 0 and commands do nothing.
 */
#include "PhononSoundOutput.h"

#include <phonon/MediaObject>
#include <phonon/MediaSource>

#include <QUrl>

PhononSoundOutput::PhononSoundOutput(const QString &file)
    : m_player(Phonon::createPlayer(Phonon::MusicCategory, Phonon::MediaSource(QUrl::fromLocalFile(file))))
{
}

PhononSoundOutput::~PhononSoundOutput()
{
    // The player is created without a parent, so it has to be deleted here.
    delete m_player;
}

bool PhononSoundOutput::isValid() const
{
    return m_player && m_player->isValid();
}

SoundOutput::State PhononSoundOutput::state() const
{
    if (!m_player)
        return Error;
    switch (m_player->state()) {
    case Phonon::LoadingState:
        return Loading;
    case Phonon::StoppedState:
        return Stopped;
    case Phonon::PlayingState:
        return Playing;
    case Phonon::BufferingState:
        return Buffering;
    case Phonon::PausedState:
        return Paused;
    case Phonon::ErrorState:
    // A state value not listed above also counts as Error.
    default:
        return Error;
    }
}

qint64 PhononSoundOutput::currentTime() const
{
    return m_player ? m_player->currentTime() : 0;
}

qint64 PhononSoundOutput::totalTime() const
{
    return m_player ? m_player->totalTime() : 0;
}

void PhononSoundOutput::seek(qint64 time)
{
    if (m_player)
        m_player->seek(time);
}

void PhononSoundOutput::play()
{
    if (m_player)
        m_player->play();
}

void PhononSoundOutput::stop()
{
    if (m_player)
        m_player->stop();
}
