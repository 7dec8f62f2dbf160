/*
 * Parses a tab-separated form table into entries and looks, answers questions about it, and reads
 * a second tab-separated file that maps captions to translations. Loading has two stages: the
 * lines are taken in order, those with a leading "@" filling the look map and the others the entry
 * list and its name index, and then the styleSheet values are replaced by the text of the looks
 * they name. Queries give resolved style sheets once a load has returned true. Both files go
 * through the same line reader, which reports a file that cannot be opened through an error
 * string.
 */
#include "FormTable.h"

#include <QFile>
#include <QTextStream>

bool FormEntry::has(const QString &key) const
{
    for (const auto &p : props)
        if (p.first == key)
            return true;
    return false;
}

QString FormEntry::value(const QString &key, const QString &fallback) const
{
    // The first match wins, so a repeated key such as item yields its first value here; values()
    // returns them all in table order.
    for (const auto &p : props)
        if (p.first == key)
            return p.second;
    // The fallback stands for a missing key alone. A property written as "text=" is present and
    // returns an empty string.
    return fallback;
}

QStringList FormEntry::values(const QString &key) const
{
    QStringList out;
    for (const auto &p : props)
        if (p.first == key)
            out << p.second;
    return out;
}

QString FormTable::sourceDir()
{
    return QString::fromLocal8Bit(qgetenv("SKIRMIX_TEST_SOURCE_DIR"));
}

bool FormTable::load()
{
    const QString dir = sourceDir();
    // Without this check an unset variable would turn the path below into one that starts at the
    // file system root.
    if (dir.isEmpty()) {
        m_error = QStringLiteral("SKIRMIX_TEST_SOURCE_DIR is not set");
        return false;
    }
    return load(dir + QStringLiteral("/server/forms/form.tsv"));
}

static bool readLines(const QString &path, QStringList *lines, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    QTextStream in(&f);
    // The files hold Chinese text, so the codec is fixed; otherwise the result would depend on the
    // locale of the machine that runs the tests.
    in.setCodec("UTF-8");
    while (!in.atEnd())
        lines->append(in.readLine());
    return true;
}

bool FormTable::load(const QString &path)
{
    QStringList lines;
    if (!readLines(path, &lines, &m_error))
        return false;
    int lineNo = 0;
    for (const QString &line : qAsConst(lines)) {
        // Counted before blank and comment lines are skipped, so the number in an error message
        // and in FormEntry::line is the one an editor shows.
        ++lineNo;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cols = line.split(QLatin1Char('\t'));
        if (cols.first().startsWith(QLatin1Char('@'))) {
            // The look is stored without its "@". A look without a second column becomes an empty
            // text, as value(1) does not fail on a short list.
            m_looks.insert(cols.first().mid(1), cols.value(1));
            continue;
        }
        if (cols.size() < 4) {
            m_error = QStringLiteral("line %1: too few columns").arg(lineNo);
            return false;
        }
        FormEntry e;
        e.line = lineNo;
        e.name = cols[0];
        e.className = cols[1];
        e.parent = cols[2];
        e.place = cols[3];
        for (int i = 4; i < cols.size(); ++i) {
            // The first "=" splits the property, so the value may contain more of them: "text=a=b"
            // gives the key "text" and the value "a=b".
            const int eq = cols[i].indexOf(QLatin1Char('='));
            if (eq < 0) {
                m_error = QStringLiteral("line %1: property without '='").arg(lineNo);
                return false;
            }
            e.props.append({cols[i].left(eq), cols[i].mid(eq + 1)});
        }
        // The size before the append is the position the entry is about to get, so these two lines
        // must keep their order.
        m_index.insert(e.name, m_entries.size());
        m_entries.append(e);
    }
    // Looks are resolved after the last line, so an entry may name a look that is defined further
    // down.
    for (FormEntry &e : m_entries)
        for (auto &p : e.props)
            if (p.first == QLatin1String("styleSheet"))
                p.second = resolveLook(p.second);
    return true;
}

QString FormTable::resolveLook(const QString &value, int depth) const
{
    // Plain text is returned as it is. The depth limit ends the recursion when looks refer to each
    // other in a circle.
    if (!value.startsWith(QLatin1Char('@')) || depth > 8)
        return value;
    QString out;
    // "@a @b" splits into "@a" and "@b", and their texts are joined without a separator. An
    // unknown look adds nothing.
    for (const QString &ref : value.split(QLatin1Char(' ')))
        out += resolveLook(m_looks.value(ref.mid(1)), depth + 1);
    return out;
}

const FormEntry *FormTable::find(const QString &name) const
{
    const auto it = m_index.constFind(name);
    // The result points into m_entries, so it must not be kept beyond a change of that list or the
    // life of the table.
    return it == m_index.constEnd() ? nullptr : &m_entries[*it];
}

QList<FormCaption> FormTable::captions() const
{
    static const QStringList textKeys = {
        QStringLiteral("windowTitle"), QStringLiteral("title"), QStringLiteral("text"),
        QStringLiteral("toolTip"), QStringLiteral("placeholderText"),
        QStringLiteral("shortcut"), QStringLiteral("tabTitle")};
    QList<FormCaption> out;
    for (const FormEntry &e : m_entries) {
        for (const auto &p : e.props) {
            if (textKeys.contains(p.first)) {
                out.append({e.name, p.first, 0, p.second});
            } else if (p.first == QLatin1String("items") || p.first == QLatin1String("columns")
                       || p.first == QLatin1String("rows")) {
                const QStringList parts = p.second.split(QLatin1Char('|'));
                // "Red|Blue" gives two captions with the indices 0 and 1; an empty list value
                // still gives one caption with an empty text.
                for (int i = 0; i < parts.size(); ++i)
                    out.append({e.name, p.first, i, parts[i]});
            } else if (p.first == QLatin1String("item")) {
                // row,column,checkState,text: the index encodes row * 2 + column
                const QStringList parts = p.second.split(QLatin1Char(','));
                const int row = parts.value(0).toInt();
                const int col = parts.value(1).toInt();
                // "3,0,Checked,a,b" gets the index 3 * 2 + 0 = 6 and the text "a,b": everything
                // from the fourth field on is text, commas included.
                out.append({e.name, p.first, row * 2 + col, p.second.section(QLatin1Char(','), 3)});
            }
        }
    }
    return out;
}

QHash<QString, QString> FormTable::loadTranslations(QString *error)
{
    QHash<QString, QString> zh;
    QStringList lines;
    if (!readLines(sourceDir() + QStringLiteral("/server/resources/translations/captions_zh.tsv"),
                   &lines, error))
        return zh;
    for (const QString &line : qAsConst(lines)) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int tab = line.indexOf(QLatin1Char('\t'));
        // Skips a line without a tab (-1) and one with an empty caption (0). Tabs after the first
        // stay in the translation.
        if (tab > 0)
            zh.insert(line.left(tab), line.mid(tab + 1));
    }
    return zh;
}
