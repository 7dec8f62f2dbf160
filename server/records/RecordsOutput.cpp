/*
 * Writes the text, its newline and the flush under one lock, which setOutput() takes too, so lines
 * from several threads do not mix and the stream cannot change in mid-line.
 */
#include "RecordsOutput.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {
QMutex g_outputLock;
FILE *g_output = nullptr;
} // namespace

void recordsPrintLine(const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit();
    QMutexLocker lock(&g_outputLock);
    FILE *out = g_output ? g_output : stdout;
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    std::fputc('\n', out);
    // Without this, buffered lines could be lost in a crash.
    std::fflush(out);
}

QString currentThreadIdText()
{
    return QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

namespace recordsout {
void setOutput(FILE *out)
{
    QMutexLocker lock(&g_outputLock);
    g_output = out;
}
} // namespace recordsout
