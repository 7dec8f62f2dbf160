// The console log: line layout, level colours, the shared line counter, and
// whole lines when several threads write at once.
#include "ConsoleLog.h"

#include <QSet>
#include <QStringList>
#include <QtTest>

#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Collects what consoleLog writes, through a temporary FILE.
class Capture {
public:
    // Colour mode 1 forces colours, 0 turns them off and -1 lets the output decide. The counter is
    // shared by the whole process, so it is reset to make the first captured line number 0.
    explicit Capture(int colourMode)
    {
        file = std::tmpfile();
        consolelog::setOutput(file, colourMode);
        consolelog::resetCounter();
    }
    ~Capture()
    {
        // The log has to let go of the file before it is closed, or a later line would be written
        // to a closed stream.
        consolelog::setOutput(nullptr, -1);
        std::fclose(file);
    }
    // Returns all that was written so far and leaves the file ready for more lines.
    QByteArray text()
    {
        std::fflush(file);
        // The position equals the file size only because writing leaves it at the end and the
        // previous call put it back there.
        const long size = std::ftell(file);
        QByteArray out(static_cast<int>(size), '\0');
        std::rewind(file);
        const size_t got = std::fread(out.data(), 1, static_cast<size_t>(size), file);
        out.resize(static_cast<int>(got));
        // Goes back to the end so that later lines are appended. C also requires a repositioning
        // or a flush when a stream changes between reading and writing.
        std::fseek(file, 0, SEEK_END);
        return out;
    }
    FILE *file;
};

// The expected colour sequences are spelled out here rather than taken from the logger, so that a
// change of its colours makes the tests fail.
const char *const ESC_GREY = "\033[0;37m";
const char *const ESC_RED = "\033[1;31m";
const char *const ESC_BLUE = "\033[1;34m";
const char *const ESC_CYAN = "\033[1;36m";
const char *const ESC_GREEN = "\033[1;32m";
const char *const ESC_RESET = "\033[0m";

} // namespace

class TestConsoleLog : public QObject {
    Q_OBJECT
private slots:
    void firstLineInColour_data();
    void firstLineInColour();
    void plainWhenNotATerminal();
    void counterAndPadding();
    void messageEndingInNewlineGivesEmptyLine();
    void longMessageIsWhole();
    void consoleLogInfoIsLevelOne();
    void threadsWriteWholeLinesWithUniqueNumbers();
    void closedOutputPrintsNothingAndKeepsTheNumber();
};

void TestConsoleLog::firstLineInColour_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("module");
    // A separate flag is needed because constData() of a null QByteArray points to an empty string
    // and never yields a null pointer.
    QTest::addColumn<bool>("nullModule");
    QTest::addColumn<QByteArray>("expected");

    // The colour is reset before the newline, so it does not run on into the next line of the
    // terminal.
    const QByteArray end = QByteArray("Write timeout!") + ESC_RESET + "\n";
    // The tag is padded to eight characters and followed by a space and the @; the number is
    // right-aligned in five places. "IO" therefore gets seven spaces, "default" two.
    QTest::newRow("error in bright red") << 3 << QByteArray("IO") << false
                                         << QByteArray(ESC_RED) + "[IO       @    0] " + end;
    QTest::newRow("null module is default") << 3 << QByteArray() << true
                                            << QByteArray(ESC_RED) + "[default  @    0] " + end;
    QTest::newRow("empty module is default") << 3 << QByteArray("") << false
                                             << QByteArray(ESC_RED) + "[default  @    0] " + end;
    // A tag longer than eight characters is kept whole and moves the @ to the right, here by two
    // places.
    QTest::newRow("ten-character tag not cut") << 3 << QByteArray("ABCDEFGHIJ") << false
                                               << QByteArray(ESC_RED) + "[ABCDEFGHIJ @    0] " + end;
    // Levels outside the known range, above or below, must fall back to grey and not pick a colour
    // from beyond the known ones.
    QTest::newRow("level 9 is grey") << 9 << QByteArray("IO") << false
                                     << QByteArray(ESC_GREY) + "[IO       @    0] " + end;
    QTest::newRow("negative level is grey") << -1 << QByteArray("IO") << false
                                            << QByteArray(ESC_GREY) + "[IO       @    0] " + end;
    QTest::newRow("level 5 is bright blue") << 5 << QByteArray("IO") << false
                                            << QByteArray(ESC_BLUE) + "[IO       @    0] " + end;
    QTest::newRow("level 6 is bright cyan") << 6 << QByteArray("IO") << false
                                            << QByteArray(ESC_CYAN) + "[IO       @    0] " + end;
}

void TestConsoleLog::firstLineInColour()
{
    QFETCH(int, level);
    QFETCH(QByteArray, module);
    QFETCH(bool, nullModule);
    QFETCH(QByteArray, expected);
    Capture cap(1);
    consoleLog(level, nullModule ? nullptr : module.constData(), "%s", "Write timeout!");
    QCOMPARE(cap.text(), expected);
}

void TestConsoleLog::plainWhenNotATerminal()
{
    // Decided by the output itself: a file is not a terminal.
    Capture cap(-1);
    consoleLog(CONSOLE_ERROR, "IO", "Write timeout!");
    QCOMPARE(cap.text(), QByteArray("[IO       @    0] Write timeout!\n"));
}

void TestConsoleLog::counterAndPadding()
{
    Capture cap(0);
    for (int i = 0; i < 13; ++i)
        consoleLog(i % 7, i % 2 ? "Mod" : nullptr, "line %d", i);
    const QList<QByteArray> lines = cap.text().split('\n');
    QCOMPARE(lines.size(), 14); // 13 lines and the empty rest after the last newline
    QCOMPARE(lines[4], QByteArray("[default  @    4] line 4"));
    QCOMPARE(lines[12], QByteArray("[default  @   12] line 12"));
    QCOMPARE(lines[11], QByteArray("[Mod      @   11] line 11"));
}

void TestConsoleLog::messageEndingInNewlineGivesEmptyLine()
{
    Capture cap(0);
    // The newline of the message is kept and the log adds its own, which leaves an empty line in
    // the output.
    consoleLog(CONSOLE_ERROR, "Serial", "Port write error!\n");
    QCOMPARE(cap.text(), QByteArray("[Serial   @    0] Port write error!\n\n"));
}

void TestConsoleLog::longMessageIsWhole()
{
    Capture cap(0);
    // Long enough to overrun a small fixed buffer; the angle brackets show that both the start and
    // the end of the text arrive.
    const QByteArray big(5000, 'x');
    consoleLog(CONSOLE_PLAIN, "Big", "<%s>", big.constData());
    QCOMPARE(cap.text(), QByteArray("[Big      @    0] <") + big + ">\n");
}

void TestConsoleLog::consoleLogInfoIsLevelOne()
{
    Capture cap(1);
    consoleLogInfo("Cfg", "Config saved !");
    QCOMPARE(cap.text(), QByteArray(ESC_GREEN) + "[Cfg      @    0] Config saved !" + ESC_RESET + "\n");
}

void TestConsoleLog::threadsWriteWholeLinesWithUniqueNumbers()
{
    Capture cap(1);
    const int threads = 8;
    const int perThread = 400;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            // t is captured by value because the loop variable changes while the threads run. With
            // eight threads it stays a single digit, as the pattern below expects.
            for (int i = 0; i < perThread; ++i)
                consoleLog(t % 7, "Thread", "worker %d line %d payload %s", t, i, "abcdefghijklmnopqrstuvwxyz");
        });
    // All threads must be done before the file is read, as text() moves the file position that the
    // writers share.
    for (auto &th : pool)
        th.join();

    QList<QByteArray> lines = cap.text().split('\n');
    // The output ends in a newline, so the last piece after splitting is empty; anything else
    // would be an unfinished line.
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), threads * perThread);
    QSet<int> numbers;
    const QRegularExpression re(QStringLiteral("^\x1b\\[[01];3\\dm\\[Thread   @ +(\\d+)\\] worker \\d line \\d+ "
                                               "payload abcdefghijklmnopqrstuvwxyz\x1b\\[0m$"));
    for (const QByteArray &line : lines) {
        const auto m = re.match(QString::fromLatin1(line));
        QVERIFY2(m.hasMatch(), line.constData());
        numbers.insert(m.captured(1).toInt());
    }
    // 3200 different numbers with 0 as the smallest and 3199 as the largest leave no room for a
    // gap or a duplicate.
    QCOMPARE(numbers.size(), threads * perThread);
    QCOMPARE(*std::min_element(numbers.begin(), numbers.end()), 0);
    QCOMPARE(*std::max_element(numbers.begin(), numbers.end()), threads * perThread - 1);
}

void TestConsoleLog::closedOutputPrintsNothingAndKeepsTheNumber()
{
    // Capture is not used in this test: its constructor resets the counter, which would hide
    // whether the lost lines had used up numbers.
    consolelog::resetCounter();
    // A stream whose descriptor is no longer open, like a closed standard output.
    int fds[2];
    QVERIFY(::pipe(fds) == 0);
    ::close(fds[0]);
    // The stream is made while the descriptor is open, and the descriptor is then closed
    // underneath it, so writing to the stream fails.
    FILE *closed = ::fdopen(fds[1], "w");
    QVERIFY(closed);
    ::close(fds[1]);
    consolelog::setOutput(closed, 0);
    consoleLog(CONSOLE_ERROR, "IO", "lost");
    consoleLog(CONSOLE_ERROR, "IO", "lost too");
    consolelog::setOutput(nullptr, -1);
    // The stream is left unclosed: its descriptor number may already belong
    // to someone else.

    FILE *file = std::tmpfile();
    // The counter is deliberately not reset here: the line below gets number 0 only if the two
    // lost lines took none.
    consolelog::setOutput(file, 0);
    consoleLog(CONSOLE_PLAIN, "IO", "first printed line");
    consolelog::setOutput(nullptr, -1);
    std::fflush(file);
    std::rewind(file);
    char line[128] = {};
    QVERIFY(std::fgets(line, sizeof line, file));
    std::fclose(file);
    QCOMPARE(QByteArray(line), QByteArray("[IO       @    0] first printed line\n"));
}

QTEST_GUILESS_MAIN(TestConsoleLog)
#include "test_console_log.moc"
