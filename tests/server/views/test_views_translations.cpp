// The operator windows look up every caption and every text they show in the
// translation context of their own class, so that the translation file can
// give each window its Chinese texts.
#include "ConfirmDlg.h"
#include "LogsDlg.h"
#include "SelfCheckWidget.h"
#include "ServerOfflineWidget.h"
#include "StatisticsWidget.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Translates every text to "<context>|<text>" and records each lookup. Texts
// of blanks only are recorded but left untranslated, so that the dialogs'
// rule for blank device texts keeps working.
class MarkingTranslator : public QTranslator
{
public:
    // Filled inside translate(), which Qt declares const, hence mutable. As a set it tells whether
    // a text was looked up in a context, not how often.
    mutable QSet<QPair<QString, QString>> lookups;

    // The base class counts as empty while no file is loaded, and this translator loads none.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        const QString ctx = QString::fromUtf8(context);
        const QString src = QString::fromUtf8(sourceText);
        lookups.insert(qMakePair(ctx, src));
        // A null result tells Qt that this translator has no text, and Qt then shows the source
        // text itself: four blanks stay four blanks, without a prefix.
        if (src.trimmed().isEmpty())
            return QString();
        // Context "ConfirmDlg" and text "Confirm" give "ConfirmDlg|Confirm". marked() and
        // outside() build on the same form, so the three must change together.
        return ctx + QLatin1Char('|') + src;
    }
    // Asks for the source text as the window passed it, before marking and before any argument is
    // filled in. Blank texts are found as well, since translate() records them before it turns
    // them away.
    bool looked(const char *context, const QString &source) const
    {
        return lookups.contains(qMakePair(QString::fromUtf8(context), source));
    }
};

QString marked(const char *context, const QString &text)
{
    return QString::fromUtf8(context) + QLatin1Char('|') + text;
}

// Every caption the window shows: labels with text, group box titles, button
// texts, tab titles and table headers, and the window title.
QStringList captions(QWidget *window)
{
    // The window title goes in even when it is empty. An empty title has no prefix, so outside()
    // reports a window without one. The same holds for group box titles and table headers, while
    // labels and buttons without text are skipped.
    QStringList out{window->windowTitle()};
    for (QLabel *l : window->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            out << l->text();
    for (QGroupBox *b : window->findChildren<QGroupBox *>())
        out << b->title();
    // Qt's own helper buttons, such as the corner button of a table, are found here too. They
    // carry no text and would otherwise count as untranslated captions.
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (!b->text().isEmpty())
            out << b->text();
    for (QTabWidget *t : window->findChildren<QTabWidget *>())
        for (int i = 0; i < t->count(); ++i)
            out << t->tabText(i);
    // horizontalHeaderItem() gives null for a column without a header item, so each column of the
    // table needs one.
    for (QTableWidget *t : window->findChildren<QTableWidget *>())
        for (int c = 0; c < t->columnCount(); ++c)
            out << t->horizontalHeaderItem(c)->text();
    return out;
}

// Names the captions that are not in the given context.
QStringList outside(const char *context, const QStringList &texts)
{
    QStringList wrong;
    // The bar belongs to the prefix, so a longer context name that merely begins with the same
    // letters does not pass. For "LogsDlg", "LogsDlg|Server" passes and a bare "Server" is
    // returned.
    const QString prefix = QString::fromUtf8(context) + QLatin1Char('|');
    for (const QString &t : texts)
        if (!t.startsWith(prefix))
            wrong << t;
    return wrong;
}

} // namespace

// QtTest runs init() before and cleanup() after each test slot, so every test starts with a new
// translator and an empty set of lookups. The checks that a text was not looked up depend on that.
class TestViewsTranslations : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Installed before the test builds its window, so that the texts looked up during
        // construction are marked too.
        m_tr = std::make_unique<MarkingTranslator>();
        QCoreApplication::installTranslator(m_tr.get());
    }
    void cleanup()
    {
        // The application keeps a plain pointer to the translator, so it is taken out before the
        // object is destroyed.
        QCoreApplication::removeTranslator(m_tr.get());
        m_tr.reset();
    }

    void confirmDialog();
    void logViewer();
    void selfCheckDialog();
    void offlineDialog();
    void statisticsWindow();

private:
    std::unique_ptr<MarkingTranslator> m_tr;
};

void TestViewsTranslations::confirmDialog()
{
    ConfirmDlg dlg;
    // Checks the captions the dialog is built with, before setGameInfo() puts results into them.
    QCOMPARE(outside("ConfirmDlg", captions(&dlg)), QStringList());
    QCOMPARE(dlg.windowTitle(), marked("ConfirmDlg", QStringLiteral("Confirm")));
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("label_2"))->text(), marked("ConfirmDlg", QStringLiteral("No：")));

    round_result_t r;
    r.red_team_id = 1;
    r.blue_team_id = 2;
    r.winner_team_id = 1;
    r.time_interval = 297;
    // An HP of 0xFFFF is expected to show as "None". The two sides use different indexes, so the
    // test reaches label_HP_1 for red and label_HP_7 for blue.
    r.red_robot_hp[0] = 0xFFFF;
    r.blue_robot_hp[1] = 0xFFFF;
    r.base_red_hp = 4000;
    dlg.setGameInfo(r);
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("label_HP_1"))->text(), marked("ConfirmDlg", QStringLiteral("None")));
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("label_HP_7"))->text(), marked("ConfirmDlg", QStringLiteral("None")));
    QCOMPARE(dlg.findChild<QGroupBox *>(QStringLiteral("groupBox_3"))->title(),
             marked("ConfirmDlg", QStringLiteral("Residual HP:4000")));
    // The test sets no HP for this base and expects 0.
    QCOMPARE(dlg.findChild<QGroupBox *>(QStringLiteral("groupBox_4"))->title(),
             marked("ConfirmDlg", QStringLiteral("Residual HP:0")));
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("label_time_used"))->text(), marked("ConfirmDlg", QStringLiteral("297")));
    // The label alone cannot show what was translated: looking up "%1" and then filling in 297
    // gives "ConfirmDlg|297", and so does looking up "297". A translation file can only hold the
    // pattern, so the lookup itself is checked, here and for the residual HP.
    QVERIFY(m_tr->looked("ConfirmDlg", QStringLiteral("%1")));
    QVERIFY(m_tr->looked("ConfirmDlg", QStringLiteral("Residual HP:%1")));
}

void TestViewsTranslations::logViewer()
{
    LogsDlg dlg;
    QCOMPARE(outside("LogsDlg", captions(&dlg)), QStringList());
    auto *tabs = dlg.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->tabText(0), marked("LogsDlg", QStringLiteral("Server")));
    QCOMPARE(tabs->tabText(1), marked("LogsDlg", QStringLiteral("Robots")));
    // The source text of this title equals the class name, so the expected title is
    // "LogsDlg|LogsDlg".
    QCOMPARE(dlg.windowTitle(), marked("LogsDlg", QStringLiteral("LogsDlg")));
}

void TestViewsTranslations::selfCheckDialog()
{
    SelfCheckWidget dlg;
    QCOMPARE(outside("SelfCheckWidget", captions(&dlg)), QStringList());
    QCOMPARE(dlg.windowTitle(), marked("SelfCheckWidget", QStringLiteral("自检")));
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("red1"))->text(), marked("SelfCheckWidget", QStringLiteral("正常")));
    // the texts the dialog itself shows: "正常" and the four-blank separator
    dlg.clearDeviceTexts();
    dlg.appendDeviceText(0, QString());
    dlg.appendDeviceText(1, QString());
    dlg.appendDeviceText(2, QStringLiteral("红方神符立柱"));
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("mainbuff"))->text(), marked("SelfCheckWidget", QStringLiteral("正常")));
    // The device name is shown as it was handed in, and the separator follows as plain blanks. Had
    // the translator marked the separator, "SelfCheckWidget|" would stand inside the text.
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("airport"))->text(), QStringLiteral("红方神符立柱    "));
    QVERIFY(m_tr->looked("SelfCheckWidget", QStringLiteral("    ")));
    // ServerOfflineWidget looks up the same four blanks, so this shows that the dialog asks in its
    // own context and not in the other's.
    QVERIFY(!m_tr->looked("ServerOfflineWidget", QStringLiteral("    ")));
}

void TestViewsTranslations::offlineDialog()
{
    ServerOfflineWidget dlg;
    QCOMPARE(outside("ServerOfflineWidget", captions(&dlg)), QStringList());
    QCOMPARE(dlg.windowTitle(), marked("ServerOfflineWidget", QStringLiteral("RobotOffline")));
    QCOMPARE(dlg.findChild<QGroupBox *>(QStringLiteral("groupBox_3"))->title(),
             marked("ServerOfflineWidget", QStringLiteral("定位模块基站离线模块")));
    dlg.clearDeviceTexts();
    dlg.appendDeviceText(6, QString());
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("island"))->text(), marked("ServerOfflineWidget", QStringLiteral("正常")));
    QVERIFY(m_tr->looked("ServerOfflineWidget", QStringLiteral("    ")));
    // The counterpart of the check in selfCheckDialog(): both dialogs show this text, each from
    // its own context.
    QVERIFY(!m_tr->looked("SelfCheckWidget", QStringLiteral("正常")));
}

void TestViewsTranslations::statisticsWindow()
{
    StatisticsWidget w;
    QCOMPARE(outside("StatisticsWidget", captions(&w)), QStringList());
    QCOMPARE(w.windowTitle(), marked("StatisticsWidget", QStringLiteral("Statistics - press Del to clean datas")));
    // captions() has already covered the headers' context; this pins one header to its column.
    auto *table = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QCOMPARE(table->horizontalHeaderItem(6)->text(), marked("StatisticsWidget", QStringLiteral("Loss Rate")));
}

// The class with Q_OBJECT stands in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestViewsTranslations)
#include "test_views_translations.moc"
