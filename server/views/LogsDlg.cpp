#include "LogsDlg.h"
#include "ui_LogsDlg.h"

#include "LogTypes.h"
#include "SkirmixResources.h"

#include <QBrush>
#include <QIcon>
#include <QListWidgetItem>
#include <QTime>

namespace {

struct LineStyle {
    Qt::GlobalColor colour;
    const char *icon;
};

// Indexed by line type LOG_TYPE_MESSAGE .. LOG_TYPE_SYSTEM.
const LineStyle kLineStyles[] = {
    {Qt::blue, ":/Resources/messages.png"},
    {Qt::darkMagenta, ":/Resources/user.png"},
    {Qt::red, ":/Resources/alert.png"},
    {Qt::darkGreen, ":/Resources/ok.png"},
    {Qt::gray, ":/Resources/system.png"},
};
static_assert(sizeof kLineStyles / sizeof kLineStyles[0] == LOG_TYPE_SYSTEM - LOG_TYPE_MESSAGE + 1,
              "one style per line type");

} // namespace

LogsDlg::LogsDlg(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::LogsDlg)
{
    skirmixInitResources();
    ui->setupUi(this);
    connect(this, &LogsDlg::resetListWidget, ui->listWidget, &QListWidget::clear);
    connect(this, &LogsDlg::resetListWidget, ui->listWidget_robots, &QListWidget::clear);
    // One icon per line type, shared by every line of that type: an icon
    // made per line would decode its picture again and leave a scaled copy
    // of it in the application's pixmap cache for every line ever shown.
    for (size_t t = 0; t < lineIcons.size(); ++t)
        lineIcons[t] = QIcon(QString::fromLatin1(kLineStyles[t].icon));
}

LogsDlg::~LogsDlg()
{
    delete ui;
}

void LogsDlg::addServerLine(const QString &text, int type)
{
    QListWidget *list = ui->listWidget;
    if (list->count() > kMaxKeptBeforeAdd)
        delete list->takeItem(0);

    const QString line = QStringLiteral("[ ") + QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))
                         + QStringLiteral("]\t") + text;
    list->addItem(line);
    QListWidgetItem *item = list->item(list->count() - 1);

    if (type >= LOG_TYPE_MESSAGE && type <= LOG_TYPE_SYSTEM) {
        const LineStyle &style = kLineStyles[type];
        item->setForeground(QBrush(style.colour));
        item->setIcon(lineIcons[size_t(type)]);
    }
    list->scrollToBottom();
}

QListWidget *LogsDlg::serverList() const
{
    return ui->listWidget;
}

QListWidget *LogsDlg::robotsList() const
{
    return ui->listWidget_robots;
}
