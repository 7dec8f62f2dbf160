// A translator for tests: it answers every lookup made in one of the chosen
// contexts with "<context>|<source>", so a test can see which context a text
// was translated in and that numbers are filled in after translation.
#pragma once

#include <QStringList>
#include <QTranslator>

class ContextTranslator : public QTranslator
{
public:
    explicit ContextTranslator(QStringList contexts) : m_contexts(std::move(contexts)) {}

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText,
                      const char * /*disambiguation*/ = nullptr, int /*n*/ = -1) const override
    {
        const QString ctx = QString::fromUtf8(context);
        if (!m_contexts.contains(ctx))
            return QString();
        return ctx + QLatin1Char('|') + QString::fromUtf8(sourceText);
    }

private:
    QStringList m_contexts;
};
