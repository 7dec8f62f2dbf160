// What the loopback tests of the web client share: a fake competition server
// on 127.0.0.1 and two fake live-broadcast servers on 127.0.0.2 and
// 127.0.0.3, a client pointed at them, the console output captured, and the
// main window's part in the result re-sends.
#pragma once

#include "ConsoleLog.h"
#include "FakeHttpServer.h"
#include "ResultReport.h"
#include "WebServerRequestManager.h"
#include "checkOnlineCallback.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QTest>

#include <cstdio>
#include <memory>

namespace webtest {

// Console lines go to a temporary file for the life of this object.
class ConsoleCapture
{
public:
    ConsoleCapture() : m_file(std::tmpfile()) { consolelog::setOutput(m_file, 0); }
    ~ConsoleCapture()
    {
        consolelog::setOutput(nullptr);
        std::fclose(m_file);
    }
    QByteArray text() const
    {
        std::fflush(m_file);
        const long end = std::ftell(m_file);
        QByteArray out(int(end), '\0');
        std::rewind(m_file);
        const size_t n = std::fread(out.data(), 1, size_t(end), m_file);
        out.resize(int(n));
        std::fseek(m_file, 0, SEEK_END);
        return out;
    }

private:
    FILE *m_file;
};

// Field devices online as the test says.
class FixedOnline : public checkOnlineCallback
{
public:
    QSet<int> online;
    bool checkOnline(int index) override { return online.contains(index); }
};

// The main window's part in reporting the result: confirmation arms the
// re-sends and reports once; each reported failure re-sends while any
// re-send is left.
class ResultReporter : public QObject
{
    Q_OBJECT
public:
    ResultReporter(WebServerRequestManager *web, const game_status_t &status)
        : m_web(web), m_status(status)
    {
        connect(web, &WebServerRequestManager::reportResultFailed, this, &ResultReporter::onReportResultFailed);
    }
    void confirm()
    {
        retries.arm();
        report();
    }
    ResultReportRetries retries;
    int reports = 0;

public slots:
    void onReportResultFailed(int)
    {
        if (retries.takeResend())
            report();
    }

private:
    void report()
    {
        ++reports;
        round_result_t round;
        round.remarks = QStringLiteral("fair");
        const result_report_t verdict = makeResultReport(m_status, round);
        m_web->reportResult(&verdict, &m_status);
    }

    WebServerRequestManager *m_web;
    game_status_t m_status;
};

} // namespace webtest
