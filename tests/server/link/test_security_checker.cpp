// The client-program digest: the MD5 of "<appdir>/SkirmixClient.exe", one
// console line when it is known, and a plain 16-byte comparison. Without the
// program nothing is accepted, an all-zero digest included.
#include "ConsoleLog.h"
#include "ServerSecurityChecker.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {
// Returns all that was written to the stream so far. The position must be at the end on entry,
// because ftell there is taken as the size. An untouched stream gives size 0 and so an empty
// array.
QByteArray readStream(FILE *f)
{
    std::fflush(f);
    const long size = std::ftell(f);
    QByteArray out(static_cast<int>(size), '\0');
    std::rewind(f);
    out.resize(static_cast<int>(std::fread(out.data(), 1, static_cast<size_t>(size), f)));
    // C needs a positioning call between a read and a following write. Stopping at the end also
    // keeps the next ftell equal to the full size.
    std::fseek(f, 0, SEEK_END);
    return out;
}
} // namespace

class TestSecurityChecker : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void digestOfClientProgram();
    void missingProgramAcceptsNothing_data();
    void missingProgramAcceptsNothing();
    void readFileBytes();

private:
    std::unique_ptr<QTemporaryDir> dir;
    FILE *console = nullptr;
};

// The digest and the console counter live outside the test object, so both are reset for each
// test; a counter at zero gives the "@    0" in the expected line. The directory variable must be
// set before a test calls initDigest.
void TestSecurityChecker::init()
{
    dir.reset(new QTemporaryDir);
    qputenv("SKIRMIX_APP_DIR", dir->path().toLocal8Bit());
    console = std::tmpfile();
    consolelog::setOutput(console, 0);
    consolelog::resetCounter();
    ServerSecurityChecker::resetDigest();
}

void TestSecurityChecker::cleanup()
{
    // The log lets go of the stream before it is closed, so no later line goes to a closed FILE.
    consolelog::setOutput(nullptr, -1);
    std::fclose(console);
}

void TestSecurityChecker::digestOfClientProgram()
{
    // The length is explicit because of the zero byte: 4 bytes up to and including it plus 12 of
    // text make 16. Without it the array would stop at 3 bytes.
    const QByteArray program("MZ\x90\x00 tiny client", 16);
    QFile f(dir->path() + "/SkirmixClient.exe");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(program);
    f.close();

    ServerSecurityChecker::initDigest();
    const QByteArray md5 = QCryptographicHash::hash(program, QCryptographicHash::Md5);
    QVERIFY(ServerSecurityChecker::hasDigest());
    QCOMPARE(readStream(console), QByteArray("[Security @    0] Security initialized:") + md5.toHex() + "\n");

    QVERIFY(ServerSecurityChecker::checkDigest(reinterpret_cast<const uint8_t *>(md5.constData())));
    // One flipped bit in the first, a middle or the last byte must be enough for a refusal.
    for (int i : {0, 7, 15}) {
        QByteArray other = md5;
        other[i] = static_cast<char>(other[i] ^ 0x01);
        QVERIFY(!ServerSecurityChecker::checkDigest(reinterpret_cast<const uint8_t *>(other.constData())));
    }
    const uint8_t zero[16] = {};
    QVERIFY(!ServerSecurityChecker::checkDigest(zero));
    QVERIFY(!ServerSecurityChecker::checkDigest(nullptr));
}

void TestSecurityChecker::missingProgramAcceptsNothing_data()
{
    QTest::addColumn<bool>("emptyFile");
    QTest::newRow("file absent") << false;
    QTest::newRow("file empty") << true;
}

void TestSecurityChecker::missingProgramAcceptsNothing()
{
    QFETCH(bool, emptyFile);
    if (emptyFile) {
        // Opening for writing creates a file of length 0, and f closes it at the end of this
        // block, before initDigest runs.
        QFile f(dir->path() + "/SkirmixClient.exe");
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    ServerSecurityChecker::initDigest();
    QVERIFY(!ServerSecurityChecker::hasDigest());
    QCOMPARE(readStream(console), QByteArray()); // no console line
    const uint8_t zero[16] = {};
    QVERIFY(!ServerSecurityChecker::checkDigest(zero));
    const QByteArray real = QCryptographicHash::hash("anything", QCryptographicHash::Md5);
    QVERIFY(!ServerSecurityChecker::checkDigest(reinterpret_cast<const uint8_t *>(real.constData())));
}

void TestSecurityChecker::readFileBytes()
{
    QCOMPARE(ServerSecurityChecker::readFileBytes(dir->path() + "/absent"), QByteArray());
    QFile f(dir->path() + "/data.bin");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\x00\x01\x02zz", 5));
    f.close();
    QCOMPARE(ServerSecurityChecker::readFileBytes(f.fileName()), QByteArray("\x00\x01\x02zz", 5));
}

QTEST_GUILESS_MAIN(TestSecurityChecker)
#include "test_security_checker.moc"
