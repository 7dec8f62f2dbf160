// The team-names text the clients get once a second: the red and the blue
// team's names, then the ten robots' labels, joined by ";". A ";" or NUL in a
// name would split the text or cut it short, so each becomes a blank.
#pragma once

#include <QString>
#include <QStringList>

QString teamNamesText(const QString &red, const QString &blue, const QStringList &robotLabels);
