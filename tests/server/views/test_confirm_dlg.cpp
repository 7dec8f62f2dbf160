// The round-result dialog: how a round result fills it (HP over maximum per
// robot type, "None" for absent robots, team totals with the bases, the
// winner emblem), confirmation, and that only "Confirm" leaves it.
#include "ConfirmDlg.h"
#include "ReviewShots.h"
#include "WarningGuard.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <QtTest>

namespace {

// HP value that marks an absent robot or base. The dialog shows it as "None" for a robot and as 0
// for a base, and it must not reach a team total, where it would add 65535.
constexpr int32_t NONE = 0xFFFF;

// Builds a complete round result in which the ten robots are absent, so a test fills in just the
// slots it is about. The bases are not neutral: red starts with 5000 HP and blue with 0, so a test
// that checks a team total has to set the bases or count them in.
round_result_t result(int32_t red, int32_t blue, int32_t winner)
{
    round_result_t r;
    r.game_id = 4711;
    r.round = 2;
    r.red_team_id = red;
    r.blue_team_id = blue;
    r.winner_team_id = winner;
    r.win_basis = QStringLiteral("Red team win,Base destroyed");
    r.start_time = QStringLiteral("14:00:05");
    r.time_interval = 297;
    r.base_red_hp = 5000;
    r.base_blue_hp = 0;
    for (int i = 0; i < 5; ++i) {
        r.red_robot_hp[i] = NONE;
        r.blue_robot_hp[i] = NONE;
    }
    return r;
}

// A label that cannot be found yields "<missing name>" instead of a null dereference, so the
// comparison fails and its output names the label.
QString labelText(const ConfirmDlg &dlg, const char *name)
{
    const QLabel *label = dlg.findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

QString boxTitle(const ConfirmDlg &dlg, const char *name)
{
    const QGroupBox *box = dlg.findChild<QGroupBox *>(QLatin1String(name));
    return box ? box->title() : QString();
}

} // namespace

class TestConfirmDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installWarningGuard(); }
    void cleanup() { QCOMPARE(takeUnexpectedWarnings(), QStringList()); }

    void robotHpOverMaximum_data();
    void robotHpOverMaximum();
    void totalsIncludeBases();
    void absentBaseShowsZero();
    void headerFields();
    void emblemPlace_data();
    void emblemPlace();
    void teamNamesArePlainText();
    void robotTypeSlots();
    void confirmEmitsOnceAndRemarksStayEmpty();
    void noCloseButtonAndEscapeIgnored();
    void formGeometryAndTexts();
    void reviewShot();
};

// Rows give the robot type, the HP, the text expected in the label and what the HP adds to the
// team total. The maximum follows the type: 1500 for types 1 and 3, 5000 for 2, 10000 for 0x80,
// and 1000 as the fallback for 0 and 9.
void TestConfirmDlg::robotHpOverMaximum_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("hp");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("counted");
    QTest::newRow("infantry at 0") << 1 << 0 << "0/1500" << 0;
    QTest::newRow("infantry") << 1 << 1200 << "1200/1500" << 1200;
    QTest::newRow("hero") << 2 << 4321 << "4321/5000" << 4321;
    QTest::newRow("engineer") << 3 << 1500 << "1500/1500" << 1500;
    QTest::newRow("never reported") << 0 << 700 << "700/1000" << 700;
    QTest::newRow("unknown type") << 9 << 700 << "700/1000" << 700;
    QTest::newRow("base type in a robot slot") << 0x80 << 700 << "700/10000" << 700;
    QTest::newRow("absent") << 1 << NONE << "None" << 0;
}

// Tries the row in five places per team with a fresh dialog each time. Type slots count from 0
// with blue after red, labels count from 1: for p = 2 the slots are 2 and 7 and the labels
// label_HP_3 and label_HP_8.
void TestConfirmDlg::robotHpOverMaximum()
{
    QFETCH(int, type);
    QFETCH(int, hp);
    QFETCH(QString, shown);
    QFETCH(int, counted);

    for (int p = 0; p < 5; ++p) {
        ConfirmDlg dlg;
        dlg.setRobotType(uint8_t(p), uint8_t(type));     // red robot p + 1
        dlg.setRobotType(uint8_t(5 + p), uint8_t(type)); // blue robot p + 1
        round_result_t r = result(12, 34, 12);
        // With the bases at 0 the box titles show the robot's own contribution. Left at the 5000
        // of result(), the red title would read 6200 for an infantry at 1200.
        r.base_red_hp = 0;
        r.base_blue_hp = 0;
        r.red_robot_hp[p] = hp;
        r.blue_robot_hp[p] = hp;
        dlg.setGameInfo(r);
        const QByteArray red = QStringLiteral("label_HP_%1").arg(p + 1).toLatin1();
        const QByteArray blue = QStringLiteral("label_HP_%1").arg(p + 6).toLatin1();
        QCOMPARE(labelText(dlg, red.constData()), shown);
        QCOMPARE(labelText(dlg, blue.constData()), shown);
        QCOMPARE(boxTitle(dlg, "groupBox_3"), QStringLiteral("Residual HP:%1").arg(counted));
        QCOMPARE(boxTitle(dlg, "groupBox_4"), QStringLiteral("Residual HP:%1").arg(counted));
        // the other robots are absent
        for (int q = 1; q <= 10; ++q)
            if (q != p + 1 && q != p + 6)
                QCOMPARE(labelText(dlg, QStringLiteral("label_HP_%1").arg(q).toLatin1().constData()),
                         QStringLiteral("None"));
    }
}

// Works out both sums with mixed robots. Red has 1200 + 800 from two robots plus 5000 for the
// base, which makes 7000; blue has 100 + 200 + 300 + 400 + 0 plus 9000, which makes 10000.
void TestConfirmDlg::totalsIncludeBases()
{
    ConfirmDlg dlg;
    for (uint8_t s = 0; s < 10; ++s)
        dlg.setRobotType(s, 1);
    round_result_t r = result(12, 34, 12);
    const int32_t red[5] = {1200, NONE, 800, NONE, NONE};
    const int32_t blue[5] = {100, 200, 300, 400, 0};
    for (int i = 0; i < 5; ++i) {
        r.red_robot_hp[i] = red[i];
        r.blue_robot_hp[i] = blue[i];
    }
    r.base_red_hp = 5000;
    r.base_blue_hp = 9000;
    dlg.setGameInfo(r);
    QCOMPARE(boxTitle(dlg, "groupBox_3"), QStringLiteral("Residual HP:7000"));
    QCOMPARE(boxTitle(dlg, "groupBox_4"), QStringLiteral("Residual HP:10000"));
    QCOMPARE(labelText(dlg, "label_HP_base1"), QStringLiteral("5000/10000"));
    QCOMPARE(labelText(dlg, "label_HP_base2"), QStringLiteral("9000/10000"));
    QCOMPARE(labelText(dlg, "label_HP_2"), QStringLiteral("None"));
    // A robot present with 0 HP reads "0/1500", unlike the absent one in label_HP_2, although both
    // add 0 to their total.
    QCOMPARE(labelText(dlg, "label_HP_10"), QStringLiteral("0/1500"));
}

// An absent base differs from an absent robot: its label reads 0 of 10000 and not "None". With the
// robots absent as well, the totals of 0 show that 0xFFFF was not added.
void TestConfirmDlg::absentBaseShowsZero()
{
    ConfirmDlg dlg;
    round_result_t r = result(12, 34, 34);
    r.base_red_hp = NONE;
    r.base_blue_hp = NONE;
    dlg.setGameInfo(r);
    QCOMPARE(labelText(dlg, "label_HP_base1"), QStringLiteral("0/10000"));
    QCOMPARE(labelText(dlg, "label_HP_base2"), QStringLiteral("0/10000"));
    QCOMPARE(boxTitle(dlg, "groupBox_3"), QStringLiteral("Residual HP:0"));
    QCOMPARE(boxTitle(dlg, "groupBox_4"), QStringLiteral("Residual HP:0"));
}

void TestConfirmDlg::headerFields()
{
    ConfirmDlg dlg;
    // The dialog stamps the end time itself when it is filled, so the test brackets the call with
    // two clock readings and checks that the label lies between them.
    const QTime before = QTime::currentTime();
    dlg.setGameInfo(result(12, 34, 12));
    const QTime after = QTime::currentTime();
    QCOMPARE(labelText(dlg, "label_result"), QStringLiteral("Red team win,Base destroyed"));
    QCOMPARE(labelText(dlg, "label_no"), QStringLiteral("4711"));
    QCOMPARE(labelText(dlg, "label_start_time"), QStringLiteral("14:00:05"));
    QCOMPARE(labelText(dlg, "label_time_used"), QStringLiteral("297"));
    const QTime end = QTime::fromString(labelText(dlg, "label_end_time"), QStringLiteral("hh:mm:ss"));
    QVERIFY(end.isValid());
    // Skipped when midnight falls between the two readings, since QTime holds no date and the
    // later reading would then be the smaller.
    if (before <= after) {
        // The label carries whole seconds, so the lower bound drops its milliseconds: a call made
        // at 14:00:05.700 shows 14:00:05, which is earlier than the raw reading. The upper bound
        // needs no such step, because cutting off milliseconds can only lower the shown time.
        QVERIFY(end >= QTime(before.hour(), before.minute(), before.second()));
        QVERIFY(end <= after);
    }
}

void TestConfirmDlg::emblemPlace_data()
{
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("blue");
    QTest::addColumn<int>("winner");
    QTest::addColumn<QPoint>("place");
    // Without a winner the emblem is moved out of sight: at (-298, -360) a label of the form's 71
    // x 71 pixels ends at x = -227, outside its parent.
    QTest::newRow("draw") << 12 << 34 << -1 << QPoint(-298, -360);
    QTest::newRow("red wins") << 12 << 34 << 12 << QPoint(10, 150);
    QTest::newRow("blue wins") << 12 << 34 << 34 << QPoint(410, 150);
    // With equal team ids the winner fits both sides, so neither column gets the emblem.
    QTest::newRow("both ids equal the winner") << 12 << 12 << 12 << QPoint(-298, -360);
    QTest::newRow("unknown winner") << 12 << 34 << 99 << QPoint(-298, -360);
    QTest::newRow("local test ids") << 1 << 2 << 2 << QPoint(410, 150);
}

void TestConfirmDlg::emblemPlace()
{
    QFETCH(int, red);
    QFETCH(int, blue);
    QFETCH(int, winner);
    QFETCH(QPoint, place);
    ConfirmDlg dlg;
    // a previous round left it elsewhere
    dlg.setGameInfo(result(1, 2, 1));
    // The call before this one leaves the emblem at the red place (10, 150). A draw therefore
    // passes only if setGameInfo moves the emblem away, and not just when there is a winner to
    // place.
    dlg.setGameInfo(result(red, blue, winner));
    const QLabel *logo = dlg.findChild<QLabel *>(QStringLiteral("label_winner_logo"));
    QCOMPARE(logo->pos(), place);
    QCOMPARE(logo->pixmap(Qt::ReturnByValue).size(), QSize(50, 72));
}

// A team name may contain markup. A QLabel left at its default AutoText would take these names for
// rich text, and text() would still return the raw string, so the format is checked as well as the
// text.
void TestConfirmDlg::teamNamesArePlainText()
{
    ConfirmDlg dlg;
    dlg.setTeamNames(QStringLiteral("<b>Red</b> & Co"), QStringLiteral("<img src=x>Blue"));
    const QLabel *red = dlg.findChild<QLabel *>(QStringLiteral("label_red_name"));
    const QLabel *blue = dlg.findChild<QLabel *>(QStringLiteral("label_blue_name"));
    QCOMPARE(red->text(), QStringLiteral("<b>Red</b> & Co"));
    QCOMPARE(blue->text(), QStringLiteral("<img src=x>Blue"));
    QCOMPARE(red->textFormat(), Qt::PlainText);
    QCOMPARE(blue->textFormat(), Qt::PlainText);
}

void TestConfirmDlg::robotTypeSlots()
{
    ConfirmDlg dlg;
    for (int s = 0; s < 10; ++s)
        QCOMPARE(dlg.robotType(s), uint8_t(0));
    dlg.setRobotType(0, 2);
    dlg.setRobotType(9, 3);
    // Slots run from 0 to 9, five red and then five blue. 10 is the first index past the end and
    // 255 the largest a uint8_t can hold; neither may disturb slots 0 and 9, which are read back
    // below.
    dlg.setRobotType(10, 1);  // ignored
    dlg.setRobotType(255, 1); // ignored
    QCOMPARE(dlg.robotType(0), uint8_t(2));
    QCOMPARE(dlg.robotType(9), uint8_t(3));
    round_result_t r = result(12, 34, 12);
    r.red_robot_hp[0] = 4000;
    r.blue_robot_hp[4] = 1000;
    dlg.setGameInfo(r);
    QCOMPARE(labelText(dlg, "label_HP_1"), QStringLiteral("4000/5000"));
    QCOMPARE(labelText(dlg, "label_HP_10"), QStringLiteral("1000/1500"));
}

void TestConfirmDlg::confirmEmitsOnceAndRemarksStayEmpty()
{
    ConfirmDlg dlg;
    auto *edit = dlg.findChild<QTextEdit *>(QStringLiteral("textEdit"));
    edit->setPlainText(QStringLiteral("earlier remarks"));
    dlg.setGameInfo(result(12, 34, 12));
    QCOMPARE(edit->toPlainText(), QString());

    QSignalSpy confirmed(&dlg, &ConfirmDlg::scoreConfirm);
    edit->setPlainText(QStringLiteral("the referee types something"));
    // the main window confirms first, then runs the dialog; Confirm ends it
    dlg.confirmScore();
    QCOMPARE(confirmed.count(), 1);
    QCOMPARE(confirmed.at(0).at(0).toBool(), true);

    // exec() blocks until the dialog closes, so the click has to be queued first; the zero timer
    // fires once exec() runs its event loop. With the dialog as context object, the click is
    // dropped if the dialog is gone.
    QTimer::singleShot(0, &dlg, [&dlg]() {
        dlg.findChild<QPushButton *>(QStringLiteral("BTN_CONFIRM"))->click();
    });
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    QCOMPARE(confirmed.count(), 1); // Confirm only closes
    // The text typed above does not end up in this member, neither through confirmScore() nor
    // through the button.
    QCOMPARE(dlg.remarks, QString());
}

void TestConfirmDlg::noCloseButtonAndEscapeIgnored()
{
    ConfirmDlg dlg;
    const Qt::WindowFlags flags = dlg.windowFlags();
    // CustomizeWindowHint switches off the default title-bar hints, so the title bar gets just
    // what is asked for. Without it a close button could come back.
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    // QDialog normally turns Escape into reject(), which would end exec() with Rejected; this spy
    // and the result of exec() catch that from two sides.
    QSignalSpy rejected(&dlg, &QDialog::rejected);
    int escapesSent = 0;
    QTimer::singleShot(0, &dlg, [&]() {
        QTest::keyClick(&dlg, Qt::Key_Escape);
        ++escapesSent;
        QTest::keyClick(&dlg, Qt::Key_Escape);
        ++escapesSent;
        QVERIFY(dlg.isVisible());
        dlg.findChild<QPushButton *>(QStringLiteral("BTN_CONFIRM"))->click();
    });
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    QCOMPARE(escapesSent, 2);
    QCOMPARE(rejected.count(), 0);
}

void TestConfirmDlg::formGeometryAndTexts()
{
    ConfirmDlg dlg;
    QCOMPARE(dlg.objectName(), QStringLiteral("ConfirmDlg"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Confirm"));
    QCOMPARE(dlg.size(), QSize(690, 620));
    QCOMPARE(dlg.minimumSize(), QSize(690, 620));
    QCOMPARE(dlg.maximumSize(), QSize(690, 620));

    // A null text marks a plain widget with no caption of its own, for which the loop stops after
    // the geometry; an empty string is still compared, as for the emblem label.
    const struct { const char *name; QRect geometry; const char *text; } widgets[] = {
        {"widget_2", QRect(0, 0, 691, 621), nullptr},
        {"label_result", QRect(20, 20, 651, 61), "--"},
        {"groupBox", QRect(10, 80, 681, 61), "Round Information"},
        {"label_winner_logo", QRect(10, 150, 71, 71), ""},
        {"groupBox_red", QRect(10, 160, 280, 281), "Red"},
        {"groupBox_red_2", QRect(410, 160, 280, 281), "Blue"},
        {"label_vs", QRect(300, 220, 101, 221), "VS"},
        {"groupBox_2", QRect(10, 446, 681, 121), "Remarks"},
        {"widget", QRect(10, 580, 681, 30), nullptr},
    };
    for (const auto &w : widgets) {
        const QWidget *widget = dlg.findChild<QWidget *>(QLatin1String(w.name));
        QVERIFY2(widget, w.name);
        QCOMPARE(widget->geometry(), w.geometry);
        if (!w.text)
            continue;
        if (auto *label = qobject_cast<const QLabel *>(widget))
            QCOMPARE(label->text(), QString::fromUtf8(w.text));
        else if (auto *box = qobject_cast<const QGroupBox *>(widget))
            QCOMPARE(box->title(), QString::fromUtf8(w.text));
    }
    // The colons are the full-width character, outside Latin-1, so the expected text goes through
    // fromUtf8. These are the form's own texts, before setGameInfo has replaced any of them.
    const struct { const char *name; const char *text; } captions[] = {
        {"label_2", "No："}, {"label_3", "Start Time："}, {"label_4", "End Time："}, {"label_5", "Time Used："},
        {"label_15", "Team："}, {"label_22", "Team："}, {"label_red_name", "---"}, {"label_blue_name", "---"},
        {"label_9", "Base"}, {"label_10", "Base"}, {"label_6", "1."}, {"label_14", "5."}, {"label_17", "1."},
        {"label_21", "5."}, {"label_HP_base1", "--"}, {"label_HP_7", "--"}, {"label_16", ""}, {"label_23", ""},
        {"label_no", "--"}, {"label_time_used", "--"},
    };
    for (const auto &c : captions)
        QCOMPARE(labelText(dlg, c.name), QString::fromUtf8(c.text));
    QCOMPARE(boxTitle(dlg, "groupBox_3"), QStringLiteral("Residual HP"));
    QCOMPARE(boxTitle(dlg, "groupBox_4"), QStringLiteral("Residual HP"));

    const QLabel *result = dlg.findChild<QLabel *>(QStringLiteral("label_result"));
    QCOMPARE(result->font().pointSize(), 18);
    QVERIFY(result->font().bold());
    QCOMPARE(result->alignment(), Qt::AlignCenter);
    QCOMPARE(dlg.findChild<QGroupBox *>(QStringLiteral("groupBox_red"))->styleSheet(), QStringLiteral("color:red;\n"));
    QCOMPARE(dlg.findChild<QGroupBox *>(QStringLiteral("groupBox_red_2"))->styleSheet(), QStringLiteral("color:blue"));
    // the red HP box has a normal-weight font of its own; the blue one keeps
    // the font of its team box: so they draw, once the dialog is shown and
    // its style sheets have been applied
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QGroupBox *redBox = dlg.findChild<QGroupBox *>(QStringLiteral("groupBox_red"));
    const QGroupBox *redHp = dlg.findChild<QGroupBox *>(QStringLiteral("groupBox_3"));
    QCOMPARE(redBox->font().pointSize(), 15);
    QVERIFY(redBox->font().bold());
    QCOMPARE(redHp->font().pointSize(), 15);
    QVERIFY(!redHp->font().bold());
    const QGroupBox *blueBox = dlg.findChild<QGroupBox *>(QStringLiteral("groupBox_red_2"));
    const QGroupBox *blueHp = dlg.findChild<QGroupBox *>(QStringLiteral("groupBox_4"));
    QCOMPARE(blueBox->font().pointSize(), 15);
    QVERIFY(blueBox->font().bold());
    QCOMPARE(blueHp->font(), blueBox->font());
    const QString style = dlg.findChild<QWidget *>(QStringLiteral("widget_2"))->styleSheet();
    QVERIFY(style.contains(QStringLiteral("stop:0.55 #afd2ff")));
    QVERIFY(style.contains(QStringLiteral("QPushButton:on")));
    QVERIFY(style.contains(QStringLiteral("微软雅黑")));

    auto *confirm = dlg.findChild<QPushButton *>(QStringLiteral("BTN_CONFIRM"));
    QCOMPARE(confirm->text(), QStringLiteral("Confirm"));
    QCOMPARE(confirm->minimumHeight(), 30);
    // focus order: remarks, then Confirm
    QWidget *edit = dlg.findChild<QTextEdit *>(QStringLiteral("textEdit"));
    // Walks the focus chain from the edit field, passing over its inner children and widgets that
    // Tab does not stop at. The chain is a ring, so the walk ends at the latest when it is back at
    // the edit field, and the comparison then fails.
    QWidget *next = edit->nextInFocusChain();
    while (next && next != edit && (edit->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus)))
        next = next->nextInFocusChain();
    QCOMPARE(next, static_cast<QWidget *>(confirm));
}

void TestConfirmDlg::reviewShot()
{
    ConfirmDlg dlg;
    const uint8_t types[10] = {2, 1, 1, 3, 1, 2, 1, 1, 3, 1};
    for (uint8_t s = 0; s < 10; ++s)
        dlg.setRobotType(s, types[s]);
    // result() supplies the bases, 5000 for red and 0 for blue, so the totals in the picture are
    // 9900 (3100 + 1200 + 600 + 0 + 5000) and 450. One robot per team is absent and shows "None".
    round_result_t r = result(12, 34, 12);
    const int32_t red[5] = {3100, 1200, NONE, 600, 0};
    const int32_t blue[5] = {0, 0, 450, NONE, 0};
    for (int i = 0; i < 5; ++i) {
        r.red_robot_hp[i] = red[i];
        r.blue_robot_hp[i] = blue[i];
    }
    dlg.setTeamNames(QStringLiteral("Northern Robotics Club"), QStringLiteral("Harbour Tech Blue"));
    dlg.setGameInfo(r);
    takeReviewShot(&dlg, QStringLiteral("confirm_dlg"));
}

QTEST_MAIN(TestConfirmDlg)
#include "test_confirm_dlg.moc"
