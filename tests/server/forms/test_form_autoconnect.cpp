// The form connects the owner's on_<object>_<signal> slots by name: a click
// on each connected button or check box reaches exactly its slot once, the
// pause button hands over its new checked state, and the owner's other on_
// slots stay unconnected.

#include "FormOwnerStub.h"
#include "FormTable.h"
#include "FormTestSupport.h"
#include "SkirmixServerForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QApplication>
#include <QTest>

class FormAutoConnectTest : public QObject
{
    Q_OBJECT

private:
    FormTable table;
    FormOwnerStub *owner = nullptr;
    Ui::SkirmixServerClass ui;
    QStringList setupMessages;

    // Every button and check box of the form.
    QList<QAbstractButton *> allButtons() const
    {
        QList<QAbstractButton *> out;
        for (QObject *o : namedFormObjects(owner))
            if (auto *b = qobject_cast<QAbstractButton *>(o))
                out << b;
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(table.load(), qPrintable(table.error()));
        owner = new FormOwnerStub;
        MessageRecorder recorder;
        ui.setupUi(owner);
        setupMessages = recorder.messages();
        // Let every button take clicks: the form starts some of them disabled.
        ui.selfcheck->setChecked(true);
        for (QWidget *w : owner->findChildren<QWidget *>())
            w->setEnabled(true);
    }

    void cleanupTestCase()
    {
        delete owner;
    }

    void init()
    {
        owner->calls.clear();
    }

    // The window's on_<object>_<signal> slots that match no object of the
    // form are reported by Qt and left unconnected; on_AddBulletsMedia() and
    // on_basecheck(int) do not have that shape and are passed over quietly.
    // Nothing else is reported while the slots are connected.
    void unmatchedSlotsStayUnconnected()
    {
        QStringList expected;
        for (const char *slot : {"on_BTN_STOP_ALL_clicked()", "on_BTN_PREPARE_START_clicked()",
                                 "on_BTN_TEST_BASE_clicked()", "on_shortcut_open_clicked()",
                                 "on_shortcut_close_clicked()"})
            expected << QStringLiteral("QMetaObject::connectSlotsByName: No matching signal for %1").arg(QLatin1String(slot));
        QStringList got = setupMessages;
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        QCOMPARE(got, expected);
    }

    void connectedSlots_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("slot");
        int rows = 0;
        for (const FormEntry &e : table.entries()) {
            const QString slot = e.value(QStringLiteral("slot"));
            if (!slot.isEmpty()) {
                QTest::newRow(qPrintable(e.name)) << e.name << slot;
                ++rows;
            }
        }
        QCOMPARE(rows, 92);
    }

    // One click, one call, of the slot named after the object.
    void connectedSlots()
    {
        QFETCH(QString, object);
        QFETCH(QString, slot);
        QCOMPARE(slot.section(QLatin1Char('('), 0, 0), QStringLiteral("on_%1_clicked").arg(object));
        auto *b = qobject_cast<QAbstractButton *>(findFormObject(owner, object));
        QVERIFY(b);
        const QString name = slot.section(QLatin1Char('('), 0, 0);
        if (slot.endsWith(QLatin1String("(bool)"))) {
            QVERIFY(b->isCheckable());
            const bool before = b->isChecked();
            b->click();
            QCOMPARE(owner->calls, QStringList(name + (before ? ":false" : ":true")));
            b->click();
            QCOMPARE(owner->calls, QStringList({name + (before ? ":false" : ":true"),
                                                name + (before ? ":true" : ":false")}));
        } else {
            b->click();
            QCOMPARE(owner->calls, QStringList(name));
        }
    }

    // The push buttons and check boxes the form does not connect reach no
    // slot when clicked.
    void otherButtonsReachNoSlot()
    {
        QSet<QString> connected;
        for (const FormEntry &e : table.entries())
            if (e.has(QStringLiteral("slot")))
                connected.insert(e.name);
        int others = 0;
        for (QAbstractButton *b : allButtons()) {
            if (connected.contains(b->objectName()))
                continue;
            ++others;
            b->click();
            QVERIFY2(owner->calls.isEmpty(), qPrintable(b->objectName() + ": " + owner->calls.join(',')));
        }
        // 20 panel buttons, BTN_RECORD and BTN_CLEAR_LOGS, and 23 check boxes.
        QCOMPARE(others, 45);
    }

    // The same connections, written out from the window's design instead of
    // read from the form table, so a wrong slot entry in the table cannot
    // hide itself: every push button is connected except the kick-off and
    // shutdown buttons of the ten robot boxes, the recording switch and the
    // clear-logs button (the window wires or reads those itself), and exactly
    // four check boxes are. A click reaches on_<object>_clicked once; the
    // pause button and the four check boxes hand over their new checked state.
    void everyButtonReachesItsOwnSlot()
    {
        QSet<QString> unconnectedButtons = {QStringLiteral("BTN_RECORD"), QStringLiteral("BTN_CLEAR_LOGS")};
        for (int n = 1; n <= 10; ++n)
            unconnectedButtons << QStringLiteral("BTN_SHUTDOWN_%1").arg(n) << QStringLiteral("BTN_KICK_OFF_%1").arg(n);
        const QSet<QString> connectedChecks = {
            QStringLiteral("cb_minimap_visible"), QStringLiteral("cb_autoStart_onTime"),
            QStringLiteral("cb_autoStart_onReady"), QStringLiteral("cb_show_minimap_pos_value")};
        int pushConnected = 0, pushOthers = 0, checksConnected = 0;
        for (QAbstractButton *b : allButtons()) {
            const QString name = b->objectName();
            const bool wasChecked = b->isChecked();
            const QString newState = wasChecked ? QStringLiteral("false") : QStringLiteral("true");
            QStringList want;
            if (qobject_cast<QPushButton *>(b)) {
                if (unconnectedButtons.contains(name)) {
                    ++pushOthers;
                } else {
                    ++pushConnected;
                    if (name == QLatin1String("BTN_PAUSE_RESUME"))
                        want << QStringLiteral("on_BTN_PAUSE_RESUME_clicked:") + newState;
                    else
                        want << QStringLiteral("on_%1_clicked").arg(name);
                }
            } else if (connectedChecks.contains(name)) {
                ++checksConnected;
                want << QStringLiteral("on_%1_clicked:").arg(name) + newState;
            }
            owner->calls.clear();
            b->click();
            QVERIFY2(owner->calls == want,
                     qPrintable(name + QStringLiteral(": got [") + owner->calls.join(QLatin1Char(','))
                                + QStringLiteral("], expected [") + want.join(QLatin1Char(',')) + QLatin1Char(']')));
            b->setChecked(wasChecked);
        }
        owner->calls.clear();
        QCOMPARE(pushOthers, 22);
        QCOMPARE(pushConnected, 88);
        QCOMPARE(checksConnected, 4);
    }

    void pauseButtonDeliversCheckedState()
    {
        QVERIFY(ui.BTN_PAUSE_RESUME->isCheckable());
        ui.BTN_PAUSE_RESUME->setChecked(false);
        owner->calls.clear();
        ui.BTN_PAUSE_RESUME->click();
        QVERIFY(ui.BTN_PAUSE_RESUME->isChecked());
        ui.BTN_PAUSE_RESUME->click();
        QCOMPARE(owner->calls, QStringList({"on_BTN_PAUSE_RESUME_clicked:true", "on_BTN_PAUSE_RESUME_clicked:false"}));
    }

    // The shortcuts P and S click the speak and stop buttons while the window
    // is active (and no text field has the focus); a disabled button ignores
    // its shortcut.
    void shortcuts()
    {
        QCOMPARE(ui.BTN_SPEAK->shortcut(), QKeySequence(Qt::Key_P));
        QCOMPARE(ui.BTN_STOP->shortcut(), QKeySequence(Qt::Key_S));
        owner->show();
        owner->activateWindow();
        if (!QTest::qWaitForWindowActive(owner))
            QSKIP("the platform cannot activate a window");
        // A focused text field takes plain letters as input, so the keys are
        // pressed with the focus on a push button.
        ui.BTN_SEND_MSG->setFocus();
        // A shortcut animates the click, which lands a moment later.
        QTest::keyClick(owner->windowHandle(), Qt::Key_P);
        QTRY_COMPARE(owner->calls, QStringList("on_BTN_SPEAK_clicked"));
        owner->calls.clear();
        QTest::keyClick(owner->windowHandle(), Qt::Key_S);
        QTRY_COMPARE(owner->calls, QStringList("on_BTN_STOP_clicked"));
        owner->calls.clear();
        ui.BTN_STOP->setEnabled(false);
        QTest::keyClick(owner->windowHandle(), Qt::Key_S);
        // The click of a shortcut pressed after it lands after it as well.
        QTest::keyClick(owner->windowHandle(), Qt::Key_P);
        QTRY_VERIFY(!owner->calls.isEmpty());
        QCOMPARE(owner->calls, QStringList("on_BTN_SPEAK_clicked"));
        ui.BTN_STOP->setEnabled(true);
        owner->hide();
    }
};

QTEST_MAIN(FormAutoConnectTest)
#include "test_form_autoconnect.moc"
