// The sound player's decision on play(): go on, resume, or restart from the
// beginning, by the media object's state and position; stop; and a missing
// back end or file that never crashes.
#include "SoundPlayer.h"
#include "WarningGuard.h"

#include <QSharedPointer>
#include <QStringList>
#include <QtTest>

namespace {

// Media object stand-in that records the calls made on it.
class FakeOutput : public SoundOutput
{
public:
    FakeOutput(QSharedPointer<QStringList> log, State state, qint64 current, qint64 total, bool valid = true)
        : m_log(std::move(log)), m_state(state), m_current(current), m_total(total), m_valid(valid)
    {
    }
    ~FakeOutput() override { m_log->append(QStringLiteral("deleted")); }

    bool isValid() const override { return m_valid; }
    State state() const override { return m_state; }
    qint64 currentTime() const override { return m_current; }
    qint64 totalTime() const override { return m_total; }
    void seek(qint64 time) override { m_log->append(QStringLiteral("seek %1").arg(time)); }
    void play() override
    {
        m_log->append(QStringLiteral("play"));
        m_state = Playing;
    }
    void stop() override
    {
        m_log->append(QStringLiteral("stop"));
        m_state = Stopped;
    }

private:
    QSharedPointer<QStringList> m_log;
    State m_state;
    qint64 m_current;
    qint64 m_total;
    bool m_valid;
};

} // namespace

Q_DECLARE_METATYPE(SoundOutput::State)

class TestSoundPlayer : public QObject
{
    Q_OBJECT

private slots:
    // Phonon may warn on its own (no back end, no sound server); only that
    // one test tolerates it, every other warning fails the test.
    void initTestCase() { installWarningGuard(); }
    void cleanup() { QCOMPARE(takeUnexpectedWarnings(), QStringList()); }

    void playDecision_data();
    void playDecision();
    void stopThenPlayHasNoSeek();
    void invalidOutputWarnsOnceAndStaysInUse();
    void outputDeletedWithPlayer();
    void missingFileThroughPhonon();
};

void TestSoundPlayer::playDecision_data()
{
    QTest::addColumn<SoundOutput::State>("state");
    QTest::addColumn<qint64>("current");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QStringList>("calls");

    const QStringList plain{QStringLiteral("play")};
    // already playing: seek to where it is, so it goes on
    QTest::newRow("playing mid-way") << SoundOutput::Playing << qint64(1200) << qint64(3000)
                                     << QStringList{"seek 1200", "play"};
    QTest::newRow("playing at start") << SoundOutput::Playing << qint64(0) << qint64(3000)
                                      << QStringList{"seek 0", "play"};
    // paused before the end: resume there
    QTest::newRow("paused mid-way") << SoundOutput::Paused << qint64(500) << qint64(3000)
                                    << QStringList{"seek 500", "play"};
    QTest::newRow("paused 1 ms before end") << SoundOutput::Paused << qint64(2999) << qint64(3000)
                                            << QStringList{"seek 2999", "play"};
    // at or past the end: from the beginning
    QTest::newRow("paused at end") << SoundOutput::Paused << qint64(3000) << qint64(3000)
                                   << QStringList{"seek 0", "play"};
    QTest::newRow("paused past end") << SoundOutput::Paused << qint64(3500) << qint64(3000)
                                     << QStringList{"seek 0", "play"};
    QTest::newRow("playing at end") << SoundOutput::Playing << qint64(3000) << qint64(3000)
                                    << QStringList{"seek 0", "play"};
    // long sounds: positions compared as 64-bit numbers
    QTest::newRow("paused beyond 32 bits") << SoundOutput::Paused << qint64(5000000000LL) << qint64(6000000000LL)
                                           << QStringList{"seek 5000000000", "play"};
    // every other state: a plain play without seek
    QTest::newRow("stopped") << SoundOutput::Stopped << qint64(1200) << qint64(3000) << plain;
    QTest::newRow("never played (loading)") << SoundOutput::Loading << qint64(0) << qint64(0) << plain;
    QTest::newRow("buffering") << SoundOutput::Buffering << qint64(100) << qint64(3000) << plain;
    QTest::newRow("error (missing file)") << SoundOutput::Error << qint64(0) << qint64(-1) << plain;
}

void TestSoundPlayer::playDecision()
{
    QFETCH(SoundOutput::State, state);
    QFETCH(qint64, current);
    QFETCH(qint64, total);
    QFETCH(QStringList, calls);

    auto log = QSharedPointer<QStringList>::create();
    SoundPlayer player(QStringLiteral("/app/sounds/bigbuff.mp3"),
                       std::make_unique<FakeOutput>(log, state, current, total));
    QCOMPARE(*log, QStringList()); // constructing plays nothing
    player.play();
    QCOMPARE(*log, calls);
}

void TestSoundPlayer::stopThenPlayHasNoSeek()
{
    auto log = QSharedPointer<QStringList>::create();
    SoundPlayer player(QStringLiteral("countdown.mp3"),
                       std::make_unique<FakeOutput>(log, SoundOutput::Playing, 800, 4000));
    player.stop();
    player.play();
    QCOMPARE(*log, (QStringList{"stop", "play"}));
    QCOMPARE(player.file(), QStringLiteral("countdown.mp3"));
}

void TestSoundPlayer::invalidOutputWarnsOnceAndStaysInUse()
{
    auto log = QSharedPointer<QStringList>::create();
    QTest::ignoreMessage(QtDebugMsg, "Error:Audio initial failed\n");
    SoundPlayer player(QStringLiteral("end.mp3"),
                       std::make_unique<FakeOutput>(log, SoundOutput::Error, 0, 0, false));
    player.play();
    player.stop();
    player.play();
    QCOMPARE(*log, (QStringList{"play", "stop", "play"}));
}

void TestSoundPlayer::outputDeletedWithPlayer()
{
    auto log = QSharedPointer<QStringList>::create();
    {
        SoundPlayer player(QStringLiteral("addbullets.mp3"),
                           std::make_unique<FakeOutput>(log, SoundOutput::Stopped, 0, 1000));
    }
    QCOMPARE(*log, QStringList{"deleted"});
}

void TestSoundPlayer::missingFileThroughPhonon()
{
    // Whatever back end is (or is not) installed, a missing file never
    // crashes: the sound is simply not heard.
    const QString missing = QDir(qEnvironmentVariable("SKIRMIX_TEST_SCRATCH", QDir::tempPath()))
                                .filePath(QStringLiteral("no-sounds-here/sounds/end.mp3"));
    QVERIFY(!QFile::exists(missing));
    SoundPlayer player(missing);
    player.play();
    player.play();
    player.stop();
    player.play();
    QCOMPARE(player.file(), missing);
    takeUnexpectedWarnings(); // the media framework's own messages
}

QTEST_MAIN(TestSoundPlayer)
#include "test_sound_player.moc"
