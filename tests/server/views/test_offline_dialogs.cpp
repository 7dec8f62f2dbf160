// The self-check dialog and the offline-module dialog: the slot and device
// group text rules they share, the ignore button, the UWB anchor icons, that
// neither keeps the program running after the main window, and their forms.
#include "ReviewShots.h"
#include "SelfCheckWidget.h"
#include "ServerOfflineWidget.h"
#include "WarningGuard.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// The index is the slot number given to setRobotText: 0-4 are the red robots, 5-9 the blue ones,
// 10 and 11 the bases. Slot 3 is therefore "red4". The order must stay in step with the dialogs'
// own numbering.
const char *const kSlotLabels[12] = {"red1", "red2", "red3", "red4", "red5",
                                     "blue1", "blue2", "blue3", "blue4", "blue5",
                                     "redbase", "bluebase"};
// Top to bottom as the self-check form stacks them, which selfCheckForm relies on. This is not
// device order: devices 0 and 1 write to mainbuff, 2 and 3 to airport, 5 to magazine and 6 to
// island.
const char *const kGroupLabels[4] = {"mainbuff", "airport", "island", "magazine"};
// What every slot and group label reads in a new dialog, and what a group returns to when its
// devices have nothing to report.
const QString kNormal = QStringLiteral("正常");
// Four spaces, added after each text of devices 0-5, even an empty one. Device 6 gets none, so its
// texts must bring their own trailing space.
const QString kSep = QStringLiteral("    ");

// Both dialogs behind one face, so each rule is checked on both.
struct Board {
    // Owns the dialog. The functions below hold a plain pointer to it, so they may be called only
    // while this lives; moving a Board leaves the dialog where it is and the pointers stay good.
    std::unique_ptr<QDialog> dialog;
    std::function<void(int, QString)> setRobotText;
    std::function<void()> clearDeviceTexts;
    std::function<void(int, QString)> appendDeviceText;

    // A missing label gives a text that names it, so the caller's comparison fails with a readable
    // message instead of following a null pointer.
    QString label(const char *name) const
    {
        const QLabel *l = dialog->findChild<QLabel *>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
};

// The two classes are used through methods of the same names and not through a common base, so
// each branch binds its own type. Any kind other than "SelfCheckWidget" gives the offline dialog.
Board makeBoard(const QString &kind)
{
    Board b;
    if (kind == QLatin1String("SelfCheckWidget")) {
        auto *d = new SelfCheckWidget;
        b.dialog.reset(d);
        b.setRobotText = [d](int s, QString t) { d->setRobotText(s, t); };
        b.clearDeviceTexts = [d]() { d->clearDeviceTexts(); };
        b.appendDeviceText = [d](int i, QString t) { d->appendDeviceText(i, t); };
    } else {
        auto *d = new ServerOfflineWidget;
        b.dialog.reset(d);
        b.setRobotText = [d](int s, QString t) { d->setRobotText(s, t); };
        b.clearDeviceTexts = [d]() { d->clearDeviceTexts(); };
        b.appendDeviceText = [d](int i, QString t) { d->appendDeviceText(i, t); };
    }
    return b;
}

// A position report in which only the anchor mask matters here. Bit i stands for anchor i: 0x05 is
// binary 101, so anchors 0 and 2 are online.
gps_data_t anchors(uint8_t mask)
{
    gps_data_t g;
    g.anchor_mask = mask;
    return g;
}

// The icon an anchor label shows now. Both this and resource() convert to ARGB32, because images
// of different formats compare as unequal even when they look alike. A missing label gives a null
// image, which matches neither 16 x 16 icon.
QImage labelImage(const QDialog &d, int anchor)
{
    const QLabel *l = d.findChild<QLabel *>(QStringLiteral("uwb_anchor_%1").arg(anchor));
    return l ? l->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
}

// A path that can't be loaded gives a null image and no error, so the caller has to check the size
// before comparing with it.
QImage resource(const char *path)
{
    return QImage(QLatin1String(path)).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestOfflineDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests, so the guard is in place before the first dialog is built.
    void initTestCase() { installWarningGuard(); }
    // Runs after every test function and every data row, so an unexpected warning fails the test
    // that caused it and not a later one.
    void cleanup() { QCOMPARE(takeUnexpectedWarnings(), QStringList()); }

    void slotTexts_data();
    void slotTexts();
    void deviceGroups_data();
    void deviceGroups();
    void heartbeatRefill_data();
    void heartbeatRefill();
    void ignoreButton();
    void closingEmitsNothing();
    void neverKeepProgramRunning_data();
    void neverKeepProgramRunning();
    void anchorIcons();
    void selfCheckForm();
    void offlineForm();
    void reviewShots();
};

// One row per dialog; QtTest runs the test function once for each. The other tests that cover both
// dialogs call this from their own _data function, so a row added here reaches them all.
void TestOfflineDialogs::slotTexts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("self-check") << "SelfCheckWidget";
    QTest::newRow("offline") << "ServerOfflineWidget";
}

void TestOfflineDialogs::slotTexts()
{
    QFETCH(QString, kind);
    Board b = makeBoard(kind);
    for (const char *name : kSlotLabels)
        QCOMPARE(b.label(name), kNormal);

    // Every slot gets its own text and all are written before any is read, so two swapped slots,
    // or one write that spills into another label, would show up.
    for (int slot = 0; slot < 12; ++slot)
        b.setRobotText(slot, QStringLiteral("Client Wifi %1 ").arg(slot));
    for (int slot = 0; slot < 12; ++slot)
        QCOMPARE(b.label(kSlotLabels[slot]), QStringLiteral("Client Wifi %1 ").arg(slot));

    // outside 0-11: nothing changes
    b.setRobotText(12, QStringLiteral("x"));
    b.setRobotText(-1, QStringLiteral("x"));
    for (int slot = 0; slot < 12; ++slot)
        QCOMPARE(b.label(kSlotLabels[slot]), QStringLiteral("Client Wifi %1 ").arg(slot));

    // an empty text empties the label (no "正常")
    b.setRobotText(3, QString());
    QCOMPARE(b.label("red4"), QString());
}

void TestOfflineDialogs::deviceGroups_data()
{
    slotTexts_data();
}

void TestOfflineDialogs::deviceGroups()
{
    QFETCH(QString, kind);
    Board b = makeBoard(kind);
    for (const char *name : kGroupLabels)
        QCOMPARE(b.label(name), kNormal);

    // Starts a round of reports: the texts gathered for each group are dropped, and the appends
    // that follow build them anew.
    b.clearDeviceTexts();
    b.appendDeviceText(0, QStringLiteral("红方大符"));
    b.appendDeviceText(1, QStringLiteral("蓝方大符"));
    QCOMPARE(b.label("mainbuff"), QStringLiteral("红方大符") + kSep + QStringLiteral("蓝方大符") + kSep);

    // Each empty text still adds its separator, but a group that holds nothing except separators
    // reads as normal.
    b.appendDeviceText(2, QString());
    b.appendDeviceText(3, QString());
    QCOMPARE(b.label("airport"), kNormal);

    b.appendDeviceText(5, QStringLiteral("蓝方加弹机构"));
    QCOMPARE(b.label("magazine"), QStringLiteral("蓝方加弹机构") + kSep);

    // An empty text for device 6 leaves nothing behind, as the next append shows: the label is
    // then exactly "LIFT_0 ", with no spaces in front.
    b.appendDeviceText(6, QString());
    QCOMPARE(b.label("island"), kNormal);
    b.appendDeviceText(6, QStringLiteral("LIFT_0 "));
    QCOMPARE(b.label("island"), QStringLiteral("LIFT_0 ")); // no separator

    // unknown devices change nothing
    b.appendDeviceText(7, QStringLiteral("zzz"));
    b.appendDeviceText(-1, QStringLiteral("zzz"));
    QCOMPARE(b.label("mainbuff"), QStringLiteral("红方大符") + kSep + QStringLiteral("蓝方大符") + kSep);
    QCOMPARE(b.label("airport"), kNormal);
    QCOMPARE(b.label("magazine"), QStringLiteral("蓝方加弹机构") + kSep);
    QCOMPARE(b.label("island"), QStringLiteral("LIFT_0 "));

    // clearing alone leaves the labels as they are
    b.clearDeviceTexts();
    QCOMPARE(b.label("mainbuff"), QStringLiteral("红方大符") + kSep + QStringLiteral("蓝方大符") + kSep);
    // after clearing, a group starts afresh
    b.appendDeviceText(0, QString());
    QCOMPARE(b.label("mainbuff"), kNormal);

    // without clearing, texts add up
    b.appendDeviceText(6, QStringLiteral("LIFT_1 "));
    b.appendDeviceText(6, QStringLiteral("PILLAR_LED_2 "));
    QCOMPARE(b.label("island"), QStringLiteral("LIFT_1 PILLAR_LED_2 "));
}

void TestOfflineDialogs::heartbeatRefill_data()
{
    slotTexts_data();
}

// Plays the full refill: all twelve slots, then clear, then all seven devices. Slot texts replace
// each other, but device texts add up, so without the clear the second beat would show every
// device finding twice.
void TestOfflineDialogs::heartbeatRefill()
{
    QFETCH(QString, kind);
    Board b = makeBoard(kind);
    const QStringList devices{"红方大符", "", "", "蓝方神符立柱", "", "", "资源岛主控"};
    // two heartbeats with the same findings show the same, not twice
    for (int beat = 0; beat < 2; ++beat) {
        // Only slot 4, the label "red5", has a finding. The others are given an empty text and so
        // end up blank, not "正常".
        for (int slot = 0; slot < 12; ++slot)
            b.setRobotText(slot, slot == 4 ? QStringLiteral("Wifi ") : QString());
        b.clearDeviceTexts();
        for (int d = 0; d < 7; ++d)
            b.appendDeviceText(d, devices.at(d));
        QCOMPARE(b.label("red5"), QStringLiteral("Wifi "));
        QCOMPARE(b.label("red1"), QString());
        // Device 0 adds its text and a separator, device 1 is empty and adds just a separator,
        // hence eight spaces at the end.
        QCOMPARE(b.label("mainbuff"), QStringLiteral("红方大符") + kSep + kSep);
        // Here the empty device comes first: device 2 leaves a leading separator, then device 3
        // adds its text and another one.
        QCOMPARE(b.label("airport"), kSep + QStringLiteral("蓝方神符立柱") + kSep);
        QCOMPARE(b.label("magazine"), kNormal);
        QCOMPARE(b.label("island"), QStringLiteral("资源岛主控"));
    }
}

void TestOfflineDialogs::ignoreButton()
{
    SelfCheckWidget dlg;
    int emissions = 0;
    bool visibleWhenEmitted = false;
    // The handler runs inside the click, so it can record whether the dialog was still open at
    // that moment. The order checked is: signal first, then hide.
    connect(&dlg, &SelfCheckWidget::IngoreCurrentCheckItem, &dlg, [&]() {
        ++emissions;
        visibleWhenEmitted = dlg.isVisible();
    });
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg.showNormal();
    QVERIFY(dlg.isVisible());
    auto *button = dlg.findChild<QPushButton *>(QStringLiteral("Ingore"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(emissions, 1);
    QVERIFY(visibleWhenEmitted);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(finished.count(), 1);
    // The ignore button ends the dialog with code 0, the value of QDialog::Rejected, so callers
    // can't tell it from a cancel by the result; the signal is what sets it apart.
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QCOMPARE(dlg.result(), 0);
}

void TestOfflineDialogs::closingEmitsNothing()
{
    SelfCheckWidget dlg;
    QSignalSpy ignored(&dlg, &SelfCheckWidget::IngoreCurrentCheckItem);
    dlg.setRobotText(0, QStringLiteral("Client "));
    dlg.showNormal();
    // Escape goes through QDialog's reject, while close() below takes the close event. Both ways
    // of dismissing the dialog must hide it without counting as "ignore".
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
    dlg.showNormal();
    dlg.close();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(ignored.count(), 0);
    // hidden, it keeps its texts
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("red1"))->text(), QStringLiteral("Client "));
}

void TestOfflineDialogs::neverKeepProgramRunning_data()
{
    slotTexts_data();
}

void TestOfflineDialogs::neverKeepProgramRunning()
{
    QFETCH(QString, kind);
    Board b = makeBoard(kind);
    // Qt leaves windows without this attribute out when it decides whether the last window has
    // closed.
    QVERIFY(!b.dialog->testAttribute(Qt::WA_QuitOnClose));

    // the main window closes while the dialog is open: the application's
    // last window is gone all the same, so the event loop ends
    QWidget mainWindow;
    mainWindow.resize(300, 200);
    mainWindow.show();
    b.dialog->showNormal();
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // The close has to happen inside the event loop: a quit requested before exec() starts would
    // be lost. A zero timer fires as soon as the loop runs.
    QTimer::singleShot(0, &mainWindow, &QWidget::close);
    // if the dialog kept the program running, this would end the loop
    QTimer stuck;
    stuck.setSingleShot(true);
    // Code 7 tells this forced exit from the normal quit, which returns 0.
    connect(&stuck, &QTimer::timeout, qApp, []() { QCoreApplication::exit(7); });
    stuck.start(3000);
    const int code = QCoreApplication::exec();
    stuck.stop();
    QCOMPARE(code, 0);
    QCOMPARE(lastClosed.count(), 1);
    b.dialog->hide();
}

void TestOfflineDialogs::anchorIcons()
{
    ServerOfflineWidget dlg;
    const QImage ok = resource(":/Resources/ok_mini.png");
    const QImage alert = resource(":/Resources/alert_mini.png");
    // Guards the comparisons below: if both files failed to load, the two null images would be
    // equal and every icon check would mean nothing.
    QCOMPARE(ok.size(), QSize(16, 16));
    QCOMPARE(alert.size(), QSize(16, 16));
    for (int i = 0; i < 6; ++i) {
        QVERIFY(!dlg.anchorOnline(i));
        QCOMPARE(labelImage(dlg, i), alert); // until the first refresh
    }

    dlg.setAnchorsOnline(anchors(0x05));
    QVERIFY(dlg.anchorOnline(0));
    QVERIFY(!dlg.anchorOnline(1));
    QVERIFY(dlg.anchorOnline(2));
    // Reports only ever add anchors, so 0 and 2 would still be online from the report above
    // without this reset.
    dlg.resetAnchorsOnline();
    dlg.setAnchorsOnline(anchors(0xC0)); // bits 6 and 7 are not anchors
    for (int i = 0; i < 6; ++i)
        QVERIFY(!dlg.anchorOnline(i));

    // two reports in one period, then a refresh
    dlg.setAnchorsOnline(anchors(0x01));
    dlg.setAnchorsOnline(anchors(0x02));
    dlg.setAnchorsOnline(anchors(0x00)); // never clears
    // Icons are drawn from the flags at this call alone, so it has to come before the reset; the
    // other way round every icon would show the alert.
    dlg.updateAnchorIcons();
    dlg.resetAnchorsOnline();
    for (int i = 0; i < 6; ++i)
        QCOMPARE(labelImage(dlg, i), i < 2 ? ok : alert);
    // resetting alone changes no icon
    for (int i = 0; i < 6; ++i)
        QCOMPARE(labelImage(dlg, i), i < 2 ? ok : alert);
    // a refresh without reports in between: all alert
    dlg.updateAnchorIcons();
    for (int i = 0; i < 6; ++i)
        QCOMPARE(labelImage(dlg, i), alert);
    // 0x3F sets the six low bits, one for each anchor.
    dlg.setAnchorsOnline(anchors(0x3F));
    dlg.updateAnchorIcons();
    for (int i = 0; i < 6; ++i)
        QCOMPARE(labelImage(dlg, i), ok);
}

// Pins the form's names, sizes, texts and colours. The other tests find labels and the button by
// object name, so a renamed widget breaks them as well.
void TestOfflineDialogs::selfCheckForm()
{
    SelfCheckWidget dlg;
    QCOMPARE(dlg.objectName(), QStringLiteral("SelfCheckWidget"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("自检"));
    QCOMPARE(dlg.size(), QSize(1014, 511));
    QCOMPARE(dlg.palette().color(QPalette::Active, QPalette::WindowText), QColor(170, 0, 0));
    QCOMPARE(dlg.palette().color(QPalette::Inactive, QPalette::WindowText), QColor(170, 0, 0));
    QCOMPARE(dlg.palette().color(QPalette::Disabled, QPalette::WindowText), QColor(120, 120, 120));
    QCOMPARE(dlg.findChild<QGroupBox *>(QStringLiteral("groupBox_2"))->geometry(), QRect(30, 10, 971, 311));
    QCOMPARE(dlg.findChild<QGroupBox *>(QStringLiteral("groupBox_2"))->title(), QStringLiteral("战车离线的模块"));
    QCOMPARE(dlg.findChild<QGroupBox *>(QStringLiteral("groupBox"))->geometry(), QRect(30, 329, 971, 121));
    QCOMPARE(dlg.findChild<QGroupBox *>(QStringLiteral("groupBox"))->title(), QStringLiteral("场内离线的模块"));
    QCOMPARE(dlg.findChild<QWidget *>(QStringLiteral("layoutWidget"))->geometry(), QRect(10, 20, 951, 281));
    auto *ignore = dlg.findChild<QPushButton *>(QStringLiteral("Ingore"));
    QCOMPARE(ignore->geometry(), QRect(390, 462, 151, 41));
    QCOMPARE(ignore->text(), QStringLiteral("忽略，继续比赛"));
    const int ys[4] = {20, 40, 60, 80};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(dlg.findChild<QLabel *>(QLatin1String(kGroupLabels[i]))->geometry(), QRect(20, ys[i], 851, 16));
    // slot labels show the window's dark red
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("red1"))->palette().color(QPalette::Active, QPalette::WindowText),
             QColor(170, 0, 0));

    const struct { const char *name; const char *text; } captions[] = {
        {"label_2", "红方基地"}, {"label_7", "蓝方基地"}, {"label_3", "红方一号"}, {"label_11", "蓝方一号"},
        {"label_4", "红方二号"}, {"label_8", "蓝方二号"}, {"label_5", "红方三号"}, {"label_10", "蓝方三号"},
        {"label_6", "红方四号"}, {"label_12", "蓝方四号"}, {"label_13", "红方五号"}, {"label_14", "蓝方五号"}};
    // The disabled colour is left out of this loop because it is not the same for all captions;
    // the two checks after it cover one of each kind.
    for (const auto &c : captions) {
        const QLabel *l = dlg.findChild<QLabel *>(QLatin1String(c.name));
        QVERIFY2(l, c.name);
        QCOMPARE(l->text(), QString::fromUtf8(c.text));
        QCOMPARE(l->font().family(), QStringLiteral("微软雅黑"));
        QCOMPARE(l->font().pointSize(), 12);
        QVERIFY(l->font().bold());
        QCOMPARE(l->palette().color(QPalette::Active, QPalette::WindowText), QColor(0, 170, 0));
        QCOMPARE(l->palette().color(QPalette::Inactive, QPalette::WindowText), QColor(0, 170, 0));
    }
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("label_5"))->palette().color(QPalette::Disabled, QPalette::WindowText),
             QColor(0, 85, 0));
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("label_7"))->palette().color(QPalette::Disabled, QPalette::WindowText),
             QColor(120, 120, 120));

    // the grid: captions in odd rows, their slot labels below
    auto *grid = qobject_cast<QGridLayout *>(dlg.findChild<QWidget *>(QStringLiteral("layoutWidget"))->layout());
    QVERIFY(grid);
    QCOMPARE(grid->contentsMargins(), QMargins(0, 0, 0, 0));
    // getItemPosition fills in the row before the column, and the points below swap them to
    // (column, row). Red is column 0 and blue column 1; with six caption and label pairs starting
    // at row 1, the last label, blue5, lands in row 12.
    int row, column, rs, cs;
    grid->getItemPosition(grid->indexOf(dlg.findChild<QLabel *>(QStringLiteral("redbase"))), &row, &column, &rs, &cs);
    QCOMPARE(QPoint(column, row), QPoint(0, 2));
    grid->getItemPosition(grid->indexOf(dlg.findChild<QLabel *>(QStringLiteral("blue5"))), &row, &column, &rs, &cs);
    QCOMPARE(QPoint(column, row), QPoint(1, 12));

    // white background under the children
    const QImage shot = dlg.grab().toImage();
    // Both probes hit bare dialog: (3, 3) lies left of and above the group boxes, and (1000, 500)
    // lies below the lower box, which ends at y 450, and right of the button.
    QCOMPARE(QColor(shot.pixel(3, 3)), QColor(Qt::white));
    QCOMPARE(QColor(shot.pixel(1000, 500)), QColor(Qt::white));
}

void TestOfflineDialogs::offlineForm()
{
    ServerOfflineWidget dlg;
    QCOMPARE(dlg.objectName(), QStringLiteral("ServerOfflineWidget"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("RobotOffline"));
    QCOMPARE(dlg.size(), QSize(1015, 601));
    // Unlike the self-check dialog with its dark red text, this one sets no palette of its own.
    QVERIFY(!dlg.testAttribute(Qt::WA_SetPalette));
    QCOMPARE(dlg.findChild<QGroupBox *>(QStringLiteral("groupBox_2"))->geometry(), QRect(10, 20, 971, 311));
    QCOMPARE(dlg.findChild<QGroupBox *>(QStringLiteral("groupBox"))->geometry(), QRect(10, 339, 971, 121));
    auto *anchorsBox = dlg.findChild<QGroupBox *>(QStringLiteral("groupBox_3"));
    QCOMPARE(anchorsBox->geometry(), QRect(10, 470, 971, 61));
    QCOMPARE(anchorsBox->title(), QStringLiteral("定位模块基站离线模块"));
    for (int i = 0; i < 6; ++i) {
        const QLabel *l = dlg.findChild<QLabel *>(QStringLiteral("uwb_anchor_%1").arg(i));
        QVERIFY(l);
        // Steps of 30 pixels with labels 21 wide leave gaps of 9: anchor 0 is at x 30, anchor 5 at
        // x 180. The height of 16 fits the icons exactly.
        QCOMPARE(l->geometry(), QRect(30 + 30 * i, 30, 21, 16));
        QCOMPARE(l->text(), QString());
    }
    // The offline dialog only reports; there is nothing in it to ignore or confirm.
    QVERIFY(dlg.findChildren<QPushButton *>().isEmpty());
    const QImage shot = dlg.grab().toImage();
    QCOMPARE(QColor(shot.pixel(3, 3)), QColor(Qt::white));
}

void TestOfflineDialogs::reviewShots()
{
    SelfCheckWidget check;
    check.setRobotText(0, QStringLiteral("Client Wifi "));
    check.setRobotText(6, QStringLiteral("UWB RFID "));
    check.setRobotText(10, QStringLiteral("Wifi "));
    check.clearDeviceTexts();
    // Filled so that each of the four groups has something to show in the picture.
    const QStringList devices{"红方大符", "", "红方神符立柱", "", "", "蓝方加弹机构", "LIFT_0 PILLAR_RFID_3 "};
    for (int d = 0; d < 7; ++d)
        check.appendDeviceText(d, devices.at(d));
    takeReviewShot(&check, QStringLiteral("self_check_dialog"));
    // A check that fails inside a helper leaves only the helper, so the test has to stop here
    // itself.
    if (QTest::currentTestFailed())
        return;

    ServerOfflineWidget offline;
    // Slots 0, 3, 6 and 9 get a finding, that is red1, red4, blue2 and blue5; the rest are blank.
    for (int slot = 0; slot < 12; ++slot)
        offline.setRobotText(slot, slot % 3 ? QString() : QStringLiteral("Wifi "));
    offline.clearDeviceTexts();
    for (int d = 0; d < 7; ++d)
        offline.appendDeviceText(d, d == 1 ? QStringLiteral("蓝方大符") : QString());
    // 0x2D is binary 101101: anchors 0, 2, 3 and 5 show as online, 1 and 4 as alert, so both icons
    // appear in the picture.
    offline.setAnchorsOnline(anchors(0x2D));
    offline.updateAnchorIcons();
    takeReviewShot(&offline, QStringLiteral("offline_dialog"));
}

// Supplies a main() with a QApplication, which the widgets and the event loop test need.
QTEST_MAIN(TestOfflineDialogs)
#include "test_offline_dialogs.moc"
