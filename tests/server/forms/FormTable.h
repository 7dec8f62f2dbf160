#pragma once

// Reads the form table (server/forms/form.tsv), from which the main window's
// .ui file is generated, so the tests can hold the built form against it.
// Columns: name, class, parent, placement, then key=value properties; a
// styleSheet value "@a @b" is the concatenation of the looks a and b.

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct FormEntry
{
    int line = 0;
    QString name;
    QString className;
    QString parent;
    QString place;                              // geo:..., cell:..., box, tab, -
    QList<QPair<QString, QString>> props;       // in table order

    bool has(const QString &key) const;
    QString value(const QString &key, const QString &fallback = QString()) const;
    QStringList values(const QString &key) const;
    bool isSpacer() const { return className == QLatin1String("QSpacerItem"); }
    bool isLayout() const { return className.endsWith(QLatin1String("Layout")); }
};

// One caption that retranslateUi sets: the object, what kind of caption it
// is (a property name, or tabTitle, items, columns, rows, item), the index
// within a list caption, and the source text.
struct FormCaption
{
    QString object;
    QString kind;
    int index = 0;
    QString text;
};

class FormTable
{
public:
    // Loads the table from the source tree named by SKIRMIX_TEST_SOURCE_DIR.
    // Returns false and sets error() when the file cannot be read.
    bool load();
    bool load(const QString &path);
    QString error() const { return m_error; }

    const QList<FormEntry> &entries() const { return m_entries; }   // window first
    const FormEntry *find(const QString &name) const;
    QList<FormCaption> captions() const;

    // English caption -> Chinese translation, from captions_zh.tsv.
    static QHash<QString, QString> loadTranslations(QString *error);
    static QString sourceDir();

private:
    QString resolveLook(const QString &value, int depth = 0) const;

    QList<FormEntry> m_entries;
    QHash<QString, int> m_index;
    QHash<QString, QString> m_looks;
    QString m_error;
};
