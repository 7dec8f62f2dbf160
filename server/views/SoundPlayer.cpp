/*
 * Starts and stops a sound through a SoundOutput that it owns, by default a Phonon one. A null
 * output makes both calls do nothing.
 */
#include "SoundPlayer.h"

#include "PhononSoundOutput.h"

#include <QDebug>

SoundPlayer::SoundPlayer(const QString &file)
    : SoundPlayer(file, std::make_unique<PhononSoundOutput>(file))
{
}

SoundPlayer::SoundPlayer(const QString &file, std::unique_ptr<SoundOutput> output)
    : m_file(file)
    , m_player(std::move(output))
{
    checkOutput();
}

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::checkOutput()
{
    // Without a working back end the player stays in use and is silent.
    if (!m_player || !m_player->isValid())
        qDebug("Error:Audio initial failed\n");
}

void SoundPlayer::play()
{
    if (!m_player)
        return;
    const SoundOutput::State state = m_player->state();
    if (state == SoundOutput::Playing || state == SoundOutput::Paused) {
        // At 3000 of 5000 ms this seeks to 3000 and the sound goes on from there; at 5000 of 5000
        // it seeks to 0. In other states play() is called without a seek.
        if (m_player->currentTime() < m_player->totalTime())
            m_player->seek(m_player->currentTime());
        else
            m_player->seek(0);
    }
    m_player->play();
}

void SoundPlayer::stop()
{
    if (m_player)
        m_player->stop();
}
