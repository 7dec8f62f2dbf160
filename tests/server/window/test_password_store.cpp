// The web-login password's store: on the keyring through QtKeychain, which
// here finds no session bus and so keeps nothing; the store that keeps
// nothing by choice; and the password found in a settings value of an
// earlier version.
#include "KeychainPasswordStore.h"
#include "PasswordStore.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TestPasswordStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void storedValue_data();
    void storedValue();
    void keyringMissingKeepsNothing();
    void noStoreAnswersEmptyFromTheEventLoop();
    void noAnswerAfterTheStoreIsGone();
    void factoryChoosesTheStore();
};

void TestPasswordStore::initTestCase()
{
    // The test's own environment has no session bus; make sure of it.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY2(bus.startsWith("unix:path=") && !QFile::exists(QString::fromLocal8Bit(bus.mid(10))), bus.constData());
}

void TestPasswordStore::storedValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("password");
    QTest::newRow("Base64 text") << QVariant(QStringLiteral("c2VjcmV0LTE=")) << QStringLiteral("secret-1");
    QTest::newRow("Base64 of Chinese") << QVariant(QString::fromLatin1(QStringLiteral("密码9").toUtf8().toBase64()))
                                       << QStringLiteral("密码9");
    QTest::newRow("Base64 bytes") << QVariant(QByteArray("cGFzcw==")) << QStringLiteral("pass");
    QTest::newRow("plain text") << QVariant(QStringLiteral("hunter2!")) << QStringLiteral("hunter2!");
    QTest::newRow("Base64 of binary stays as written") << QVariant(QStringLiteral("secret12"))
                                                       << QStringLiteral("secret12");
    QTest::newRow("empty") << QVariant(QString()) << QString();
}

void TestPasswordStore::storedValue()
{
    QFETCH(QVariant, value);
    QFETCH(QString, password);
    QCOMPARE(passwordFromStoredValue(value), password);
}

// No keyring answers: a store reports the problem (without the password)
// and a load answers with an empty password (no problem for the operator:
// nothing was kept), each within seconds.
void TestPasswordStore::keyringMissingKeepsNothing()
{
    KeychainPasswordStore store(QStringLiteral("SkirmixServerTest"));
    QStringList problems;
    store.setProblemLog([&](const QString &text) { problems << text; });

    store.storePassword(QStringLiteral("top-secret-7"));
    QTRY_COMPARE_WITH_TIMEOUT(problems.size(), 1, 10000);
    QVERIFY(!problems.first().contains(QLatin1String("top-secret-7")));

    int answers = 0;
    QString loaded = QStringLiteral("unset");
    store.loadPassword([&](const QString &password) {
        ++answers;
        loaded = password;
    });
    QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 10000);
    QCOMPARE(loaded, QString());
    QCOMPARE(problems.size(), 1);
}

void TestPasswordStore::noStoreAnswersEmptyFromTheEventLoop()
{
    NoPasswordStore store;
    store.storePassword(QStringLiteral("anything"));
    int answers = 0;
    QString loaded = QStringLiteral("unset");
    store.loadPassword([&](const QString &password) {
        ++answers;
        loaded = password;
    });
    QCOMPARE(answers, 0);
    QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 5000);
    QCOMPARE(loaded, QString());
}

void TestPasswordStore::noAnswerAfterTheStoreIsGone()
{
    int answers = 0;
    {
        NoPasswordStore store;
        store.loadPassword([&](const QString &) { ++answers; });
    }
    {
        KeychainPasswordStore store(QStringLiteral("SkirmixServerTest"));
        store.loadPassword([&](const QString &) { ++answers; });
    }
    // Whatever was under way has had its chance to answer: the event loop
    // and the keyring take loads in turn, so a load behind each is answered
    // after it.
    NoPasswordStore probe;
    KeychainPasswordStore keyringProbe(QStringLiteral("SkirmixServerTest"));
    bool probed = false;
    bool keyringProbed = false;
    probe.loadPassword([&](const QString &) { probed = true; });
    keyringProbe.loadPassword([&](const QString &) { keyringProbed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(probed && keyringProbed, 5000);
    QCOMPARE(answers, 0);
}

void TestPasswordStore::factoryChoosesTheStore()
{
    qputenv("SKIRMIX_PASSWORD_STORE", "none");
    std::unique_ptr<PasswordStore> none = createPasswordStore();
    QVERIFY(dynamic_cast<NoPasswordStore *>(none.get()));
    qunsetenv("SKIRMIX_PASSWORD_STORE");
    std::unique_ptr<PasswordStore> keyring = createPasswordStore();
    QVERIFY(dynamic_cast<KeychainPasswordStore *>(keyring.get()));

    setPasswordStoreFactory([] { return std::unique_ptr<PasswordStore>(new NoPasswordStore); });
    std::unique_ptr<PasswordStore> chosen = createPasswordStore();
    QVERIFY(dynamic_cast<NoPasswordStore *>(chosen.get()));
    setPasswordStoreFactory(PasswordStoreFactory());
    std::unique_ptr<PasswordStore> back = createPasswordStore();
    QVERIFY(dynamic_cast<KeychainPasswordStore *>(back.get()));
}

QTEST_MAIN(TestPasswordStore)
#include "test_password_store.moc"
