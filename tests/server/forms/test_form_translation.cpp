// The form's captions go through the translation context
// "SkirmixServerClass": with the compiled Chinese translation loaded they
// read Chinese, without it they read their source text; empty captions stay
// empty, style sheets, formats and masks are never translated, and entries
// of another context change nothing.

#include "FormTable.h"
#include "FormTestSupport.h"
#include "SkirmixServerForm.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTranslator>

namespace {

// A translator that answers every lookup of one context with a fixed text.
class FixedTranslator : public QTranslator
{
public:
    FixedTranslator(const char *context, const QString &answer) : m_context(context), m_answer(answer) {}
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *, const char * = nullptr, int = -1) const override
    {
        return qstrcmp(context, m_context) == 0 ? m_answer : QString();
    }

private:
    const char *m_context;
    QString m_answer;
};

// The text a caption of the table shows on the built form.
QString shownCaption(QWidget *window, Ui::SkirmixServerClass &ui, const FormCaption &c)
{
    QObject *o = findFormObject(window, c.object);
    if (!o)
        return QStringLiteral("<missing>");
    if (c.kind == QLatin1String("tabTitle"))
        return ui.tabWidget->tabText(ui.tabWidget->indexOf(qobject_cast<QWidget *>(o)));
    if (c.kind == QLatin1String("items"))
        return qobject_cast<QComboBox *>(o)->itemText(c.index);
    if (c.kind == QLatin1String("columns"))
        return qobject_cast<QTableWidget *>(o)->horizontalHeaderItem(c.index)->text();
    if (c.kind == QLatin1String("rows"))
        return qobject_cast<QTableWidget *>(o)->verticalHeaderItem(c.index)->text();
    if (c.kind == QLatin1String("item"))
        return qobject_cast<QTableWidget *>(o)->item(c.index / 2, c.index % 2)->text();
    if (c.kind == QLatin1String("shortcut"))
        return qobject_cast<QAbstractButton *>(o)->shortcut().toString();
    return o->property(c.kind.toLatin1().constData()).toString();
}

QString qmPath()
{
    return QStringLiteral(SKIRMIX_FORMS_QM);
}

} // namespace

class FormTranslationTest : public QObject
{
    Q_OBJECT

private:
    FormTable table;
    QHash<QString, QString> zh;
    // One bare form built without a translation and one built with the
    // Chinese translation installed.
    QWidget plainWindow;
    Ui::SkirmixServerClass plainUi;
    QWidget chineseWindow;
    Ui::SkirmixServerClass chineseUi;

    void captionRows()
    {
        QTest::addColumn<int>("index");
        const QList<FormCaption> caps = table.captions();
        for (int i = 0; i < caps.size(); ++i)
            QTest::newRow(qPrintable(QStringLiteral("%1.%2.%3").arg(caps[i].object, caps[i].kind).arg(caps[i].index))) << i;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(table.load(), qPrintable(table.error()));
        QString error;
        zh = FormTable::loadTranslations(&error);
        QVERIFY2(!zh.isEmpty(), qPrintable(error));
        QVERIFY2(QFile::exists(qmPath()), qPrintable(qmPath()));
        plainUi.setupUi(&plainWindow);
        QTranslator translator;
        QVERIFY(translator.load(qmPath()));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        chineseUi.setupUi(&chineseWindow);
        QCoreApplication::removeTranslator(&translator);
    }

    void withoutTranslation_data() { captionRows(); }

    void withoutTranslation()
    {
        QFETCH(int, index);
        const FormCaption c = table.captions().at(index);
        QCOMPARE(shownCaption(&plainWindow, plainUi, c), c.text);
    }

    void withChineseTranslation_data() { captionRows(); }

    // Every English caption with a Chinese entry reads Chinese; the rest
    // (Chinese texts, numbers, key names, empties) read as written.
    void withChineseTranslation()
    {
        QFETCH(int, index);
        const FormCaption c = table.captions().at(index);
        const QString shown = shownCaption(&chineseWindow, chineseUi, c);
        QCOMPARE(shown, c.text.isEmpty() ? QString() : zh.value(c.text, c.text));
    }

    void chineseSpotChecks()
    {
        QTranslator translator;
        QVERIFY(translator.load(qmPath()));
        QCoreApplication::installTranslator(&translator);
        QWidget window;
        Ui::SkirmixServerClass ui;
        ui.setupUi(&window);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(window.windowTitle(), QStringLiteral("Kovrants服务器"));
        QCOMPARE(ui.BTN_START->text(), QStringLiteral("开始"));
        QCOMPARE(ui.gb_A->title(), QStringLiteral("红队"));
        QCOMPARE(ui.tabWidget->tabText(0), QStringLiteral("操作"));
        QCOMPARE(ui.BTN_KICK_OFF_1->toolTip(), QStringLiteral("踢出客户端"));
        QCOMPARE(ui.lineEdit_user->placeholderText(), QStringLiteral("输入用户名"));
        QCOMPARE(ui.BTN_SPEAK->shortcut(), QKeySequence(Qt::Key_P));
        QCOMPARE(ui.dev_PID->text(), QStringLiteral("0x"));
        QCOMPARE(ui.label_airport_no_0->text(), QStringLiteral("红"));
    }

    // A translator that answers every lookup of the form's context: all
    // non-empty captions change, empty ones stay empty, and style sheets,
    // bar formats and input masks keep their values. (The masked field
    // dev_PID keeps only what its mask admits of the translated text.)
    void onlyCaptionsAreTranslated()
    {
        FixedTranslator translator("SkirmixServerClass", QStringLiteral("T"));
        QCoreApplication::installTranslator(&translator);
        QWidget window;
        Ui::SkirmixServerClass ui;
        ui.setupUi(&window);
        QCoreApplication::removeTranslator(&translator);

        int changed = 0, empty = 0;
        for (const FormCaption &c : table.captions()) {
            const QString shown = shownCaption(&window, ui, c);
            if (c.text.isEmpty()) {
                QVERIFY2(shown.isEmpty(), qPrintable(c.object));
                ++empty;
            } else if (c.object == QLatin1String("dev_PID") && c.kind == QLatin1String("text")) {
                QCOMPARE(shown, QStringLiteral("0x"));
                ++changed;
            } else {
                QCOMPARE(shown, QStringLiteral("T"));
                ++changed;
            }
        }
        QCOMPARE(changed, 493);
        QCOMPARE(empty, 55);

        for (QObject *o : namedFormObjects(&window)) {
            QObject *twin = findFormObject(&plainWindow, o->objectName());
            if (auto *w = qobject_cast<QWidget *>(o))
                QCOMPARE(w->styleSheet(), qobject_cast<QWidget *>(twin)->styleSheet());
            if (auto *p = qobject_cast<QProgressBar *>(o))
                QCOMPARE(p->format(), qobject_cast<QProgressBar *>(twin)->format());
            if (auto *e = qobject_cast<QLineEdit *>(o))
                QCOMPARE(e->inputMask(), qobject_cast<QLineEdit *>(twin)->inputMask());
        }
    }

    // Entries of another context change nothing.
    void otherContextChangesNothing()
    {
        FixedTranslator translator("SkirmixServer", QStringLiteral("T"));
        QCoreApplication::installTranslator(&translator);
        QWidget window;
        Ui::SkirmixServerClass ui;
        ui.setupUi(&window);
        QCoreApplication::removeTranslator(&translator);
        for (const FormCaption &c : table.captions())
            QCOMPARE(shownCaption(&window, ui, c), c.text);
    }
};

QTEST_MAIN(FormTranslationTest)
#include "test_form_translation.moc"
