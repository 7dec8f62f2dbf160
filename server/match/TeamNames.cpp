/*
 * Blanks separators inside each name before joining, so only field boundaries hold one: a red name
 * "A;B" goes out as "A B".
 */
#include "TeamNames.h"

namespace {

QString field(QString name)
{
    name.replace(QLatin1Char(';'), QLatin1Char(' '));
    name.replace(QChar(0), QLatin1Char(' '));
    return name;
}

} // namespace

QString teamNamesText(const QString &red, const QString &blue, const QStringList &robotLabels)
{
    QStringList fields{field(red), field(blue)};
    for (const QString &label : robotLabels)
        fields << field(label);
    return fields.join(QLatin1Char(';'));
}
