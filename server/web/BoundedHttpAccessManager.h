// An access manager whose HTTP and HTTPS GETs and POSTs are BoundedHttpReply
// exchanges, each on a connection of its own read in this thread, instead of
// the manager's own replies, which read every connection in one thread of
// the manager's with no bound on a reply's headers. get() and post() work as
// ever and finished(QNetworkReply *) reports every reply; anything else
// (other operations, other schemes) goes to the manager's own handling.
#pragma once

#include <QNetworkAccessManager>

class BoundedHttpAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit BoundedHttpAccessManager(QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;
};
