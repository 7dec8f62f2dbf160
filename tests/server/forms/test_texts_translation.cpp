// The server's one Chinese translation file, skirmixserver_zh.qm, is compiled
// from two sources: the main window's captions (skirmixserver_zh.ts, context
// "SkirmixServerClass") and every other text the server translates
// (skirmixserver_zh_texts.ts: the referee vocabulary, match states, field
// device and link messages, the self-check texts and the operator dialogs).
// With the file loaded those texts read Chinese and keep their placeholders
// and blanks; without it they read their source text; texts left without a
// translation (Chinese sources, blanks, numbers, acronyms) read as written.

#include "ConfirmDlg.h"
#include "GameStatus.h"
#include "LogsDlg.h"
#include "RefereeTexts.h"
#include "RobotSelfCheck.h"
#include "StatisticsWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

QString qmPath()
{
    return QStringLiteral(SKIRMIX_FORMS_QM);
}

QString tsPath(const char *name)
{
    return QStringLiteral(SKIRMIX_TRANSLATIONS_DIR "/") + QLatin1String(name);
}

const char *const kFormTs = "skirmixserver_zh.ts";
const char *const kTextsTs = "skirmixserver_zh_texts.ts";

struct TsMessage {
    QString context;
    QString source;
    QString translation;
    bool finished = false; // a translation the program shows
};

// Reads the messages of a Qt Linguist file. Obsolete and vanished entries
// are skipped: lrelease leaves them out of the compiled file.
QList<TsMessage> readTs(const QString &path, QString *error)
{
    QList<TsMessage> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + f.errorString();
        return out;
    }
    QXmlStreamReader xml(&f);
    QString context;
    TsMessage msg;
    bool skip = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringRef name = xml.name();
            if (name == QLatin1String("context")) {
                context.clear();
            } else if (name == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                msg = TsMessage();
                msg.context = context;
                skip = false;
            } else if (name == QLatin1String("source")) {
                msg.source = xml.readElementText();
            } else if (name == QLatin1String("translation")) {
                const QString type = xml.attributes().value(QLatin1String("type")).toString();
                skip = type == QLatin1String("obsolete") || type == QLatin1String("vanished");
                msg.translation = xml.readElementText();
                msg.finished = type.isEmpty() && !msg.translation.isEmpty();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            if (!skip)
                out << msg;
        }
    }
    if (xml.hasError()) {
        *error = QStringLiteral("%1:%2: %3").arg(path).arg(xml.lineNumber()).arg(xml.errorString());
        out.clear();
    }
    return out;
}

// The %N markers of a text (%1, %L2, ...), sorted.
QStringList markers(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("%L?\\d{1,2}"));
    QStringList out;
    auto it = re.globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(0).remove(QLatin1Char('L'));
    out.sort();
    return out;
}

QString leadingBlanks(const QString &text)
{
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.left(i);
}

QString trailingBlanks(const QString &text)
{
    int i = text.size();
    while (i > 0 && text.at(i - 1).isSpace())
        --i;
    return text.mid(i);
}

bool hasLatinLetter(const QString &text)
{
    for (QChar c : text)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return true;
    return false;
}

bool hasChinese(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

// English source texts that read the same in the Chinese program: acronyms,
// the "VS" of the result dialog, the log-file prefixes of server and robot
// lines and the HP bars' value format.
bool keptAsWritten(const TsMessage &m)
{
    static const QSet<QString> kept{QStringLiteral("RFID "), QStringLiteral("UWB "), QStringLiteral("ID"),
                                    QStringLiteral("RSSI"), QStringLiteral("VS"), QStringLiteral("[S] - "),
                                    QStringLiteral("[R] - "), QStringLiteral("[R]"), QStringLiteral("%v/%1")};
    return kept.contains(m.source);
}

QString rowName(const TsMessage &m)
{
    return m.context + QLatin1Char('/') + QString(m.source).replace(QLatin1Char(' '), QLatin1Char('_'));
}

// Installs a translator for the lifetime of the object.
class Installed
{
public:
    explicit Installed(QTranslator *t) : m_t(t) { QCoreApplication::installTranslator(m_t); }
    ~Installed() { QCoreApplication::removeTranslator(m_t); }

private:
    QTranslator *m_t;
};

} // namespace

class TextsTranslationTest : public QObject
{
    Q_OBJECT

private:
    QTranslator m_chinese;

    // One or two texts of every context, with the arguments they are filled
    // with and what the operator reads in Chinese.
    void spotRows()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("chinese");
        auto row = [](const char *context, const char *source, const QStringList &args, const char *chinese) {
            QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(QLatin1String(context), QString::fromUtf8(source))))
                << QString::fromUtf8(context) << QString::fromUtf8(source) << args << QString::fromUtf8(chinese);
        };
        const QStringList none;
        row("QObject", "Hero", none, "英雄");
        row("QObject", "Unknown:%1", {"254"}, "未知：254");
        row("QObject", "Occupy Dec Blood Area ", none, "占领扣血区 ");
        row("QObject", "Timeout,judged by base HP", none, "比赛超时，按基地血量判定");
        row("SkirmixServer", "Fighting", none, "比赛中");
        row("SkirmixServer", "Blue %1", {"7"}, "蓝方7号");
        row("SkirmixServer", "LIFT_3", none, "升降台3");
        row("RobotSelfCheck", "Striker%1  ", {"2"}, "装甲模块2  ");
        row("RobotSelfCheck", "ShooterDetect%1 ", {"1"}, "测速模块1 ");
        row("PeripheralManager", "Pillar %1 and Pillar %2 is available", {"1", "4"}, "立柱1和立柱4已开放");
        row("PeripheralManager", "add_bullets 2: %1  total:%2", {"100", "300"}, "蓝方补弹：100  总弹量：300");
        row("SocketManager", "Team[%1] isReady ", {"Red"}, "队伍[Red]已就绪 ");
        row("SocketManager", "Accepted,robot:[%1-%2].%3  version:%4, IP:%5",
            {"Blue", "3", "Hero", "1.2", "127.0.0.1"}, "已接受，机器人：[Blue-3].Hero  版本：1.2，IP：127.0.0.1");
        row("SocketRobotManager", "Socket Robot thread is %1", {"42"}, "机器人通信线程：42");
        row("SkirmixServer", "Start Prepare Countdown...", none, "开始准备倒计时...");
        row("SkirmixServer", "%1 bytes/s", {"512"}, "512 字节/秒");
        row("INNER_CALLED::worker", "%1 rows of this match could not be stored in the database", {"3"},
            "本场比赛有3条记录未能存入数据库");
        row("INNER_CALLED::worker", "%1 rows written between matches could not be stored in the database", {"4"},
            "比赛间隙有4条记录未能存入数据库");
        row("ConfirmDlg", "Residual HP:%1", {"1500"}, "剩余血量：1500");
        row("ConfirmDlg", "Round Information", none, "本局信息");
        row("LogsDlg", "Robots", none, "机器人");
        row("ServerOfflineWidget", "RobotOffline", none, "离线模块");
        row("StatisticsWidget", "Loss Rate", none, "丢包率");
        row("StatisticsWidget", "Statistics - press Del to clean datas", none, "链路统计 - 按 Del 键清空数据");
    }

    static QString fill(QString text, const QStringList &args)
    {
        for (const QString &a : args)
            text = text.arg(a);
        return text;
    }

    static QList<TsMessage> messagesOf(const char *name)
    {
        QString error;
        const QList<TsMessage> list = readTs(tsPath(name), &error);
        if (list.isEmpty())
            qFatal("%s", qPrintable(error.isEmpty() ? tsPath(name) + QStringLiteral(": no messages") : error));
        return list;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(qmPath()), qPrintable(qmPath()));
        QVERIFY(m_chinese.load(qmPath()));
    }

    void translationsKeepMarkers_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        for (const char *file : {kFormTs, kTextsTs})
            for (const TsMessage &m : messagesOf(file))
                if (m.finished)
                    QTest::newRow(qPrintable(rowName(m))) << m.source << m.translation;
    }

    // Every translation takes the same arguments as its source, and keeps
    // its leading and trailing blanks and its line breaks (texts are joined
    // and separated by them).
    void translationsKeepMarkers()
    {
        QFETCH(QString, source);
        QFETCH(QString, translation);
        QCOMPARE(markers(translation), markers(source));
        QCOMPARE(leadingBlanks(translation), leadingBlanks(source));
        QCOMPARE(trailingBlanks(translation), trailingBlanks(source));
        QCOMPARE(translation.count(QLatin1Char('\n')), source.count(QLatin1Char('\n')));
    }

    // After a refresh of the texts file every English text needs its
    // Chinese; Chinese texts, blanks, numbers and formats stay without one,
    // so the program shows them as written. The form's context belongs to
    // the generated file alone.
    void textsFileComplete()
    {
        QStringList missing, needless;
        for (const TsMessage &m : messagesOf(kTextsTs)) {
            QVERIFY2(m.context != QLatin1String("SkirmixServerClass"), qPrintable(m.source));
            const bool english = hasLatinLetter(m.source) && !hasChinese(m.source) && !keptAsWritten(m);
            if (english && !m.finished)
                missing << rowName(m);
            if (!english && !m.translation.isEmpty())
                needless << rowName(m);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no Chinese for: ") + missing.join(QStringLiteral(", "))));
        QVERIFY2(needless.isEmpty(),
                 qPrintable(QStringLiteral("translated although shown as written: ") + needless.join(QStringLiteral(", "))));
    }

    void qmHoldsEveryTranslation_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        for (const char *file : {kFormTs, kTextsTs})
            for (const TsMessage &m : messagesOf(file))
                if (m.finished)
                    QTest::newRow(qPrintable(rowName(m))) << m.context << m.source << m.translation;
    }

    // Both files are compiled into the one the program loads.
    void qmHoldsEveryTranslation()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, translation);
        QCOMPARE(m_chinese.translate(context.toUtf8().constData(), source.toUtf8().constData()), translation);
    }

    void withChinese_data() { spotRows(); }

    void withChinese()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QStringList, args);
        QFETCH(QString, chinese);
        Installed on(&m_chinese);
        const QString text = QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData());
        QCOMPARE(fill(text, args), chinese);
    }

    void withoutTranslationFile_data() { spotRows(); }

    // Start-up installs no translator when the file is missing: every text
    // reads its source.
    void withoutTranslationFile()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QTranslator missing;
        QVERIFY(!missing.load(QDir(QString::fromLocal8Bit(qgetenv("SKIRMIX_TEST_SCRATCH"))).filePath(
            QStringLiteral("config/language/skirmixserver_zh.qm"))));
        const QString text = QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData());
        QCOMPARE(text, source);
    }

    void untranslatedReadAsWritten_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        auto row = [](const char *context, const char *source) {
            QTest::newRow(qPrintable(QStringLiteral("%1/[%2]").arg(QLatin1String(context), QString::fromUtf8(source))))
                << QString::fromUtf8(context) << QString::fromUtf8(source);
        };
        // The dialogs separate device texts with these blanks.
        row("SelfCheckWidget", "    ");
        row("ServerOfflineWidget", "    ");
        row("SelfCheckWidget", "正常");
        row("SkirmixServer", "资源岛主控");
        row("ConfirmDlg", "%1");
        row("ConfirmDlg", "--");
        row("RobotSelfCheck", "UWB ");
        row("StatisticsWidget", "RSSI");
        row("SkirmixServer", "[S] - ");
        row("SkirmixServer", "[R] - ");
    }

    void untranslatedReadAsWritten()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        Installed on(&m_chinese);
        QCOMPARE(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()), source);
    }

    // The program's own functions and windows read Chinese through the one
    // file, the form's captions included.
    void programReadsChinese()
    {
        Installed on(&m_chinese);
        QCOMPARE(robotTypeName(3), QStringLiteral("工程"));
        QCOMPARE(robotLabel(6), QStringLiteral("蓝方-1"));
        QCOMPARE(winReasonText(2), QStringLiteral("对方基地已被摧毁"));
        QCOMPARE(hpChangeReasonText(15), QStringLiteral("未知：15"));
        QCOMPARE(shootModeName(2), QStringLiteral("高尔夫弹"));
        QCOMPARE(robotDisplayName(robot_property_t{0x80, 2}), QStringLiteral("蓝方基地"));
        QCOMPARE(gameStateName(3), QStringLiteral("五秒倒计时"));
        QCOMPARE(SelfCheckBoard::deviceName(6), QStringLiteral("资源岛主控"));
        QCOMPARE(SelfCheckBoard::islandModuleName(0), QStringLiteral("立柱0 RFID"));

        LogsDlg logs;
        QTabWidget *tabs = logs.findChild<QTabWidget *>();
        QVERIFY(tabs);
        QCOMPARE(tabs->tabText(0), QStringLiteral("服务器"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("机器人"));
        ConfirmDlg confirm;
        QCOMPARE(confirm.windowTitle(), QStringLiteral("确认"));
        StatisticsWidget statistics;
        QCOMPARE(statistics.windowTitle(), QStringLiteral("链路统计 - 按 Del 键清空数据"));

        QCOMPARE(QCoreApplication::translate("SkirmixServerClass", "Kovrants Server"),
                 QStringLiteral("Kovrants服务器"));
    }
};

QTEST_MAIN(TextsTranslationTest)
#include "test_texts_translation.moc"
