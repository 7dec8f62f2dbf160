// The names of the servers the web client's requests go to, looked up one
// at a time: a name has at most one lookup under way, shared by every
// request that waits for it, and its answer is kept for a minute. curl
// would start a thread of its own for each request, and one whose request
// was aborted goes on until the resolver gives up, so a feed of requests to
// a name whose name server never answers would pile threads and files up.
//
// A lookup runs getaddrinfo() in a thread of its own that nobody waits
// for: an abort, the end of a manager and the end of the program return at
// once, and the thread ends whenever the resolver gives up. A failure is
// not kept: the next request asks again.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QUrl;

namespace HostLookups {

// The name a request to `url` has to have looked up before curl connects to
// it directly (no proxy): the url's host as curl sends it (ASCII, lower
// case), or empty for an IP address and for a name that `hostAddresses`
// ("name:port:address[,address...]", CURLOPT_RESOLVE's entries) gives for
// the url's port.
QString nameToLookUp(const QUrl &url, const QStringList &hostAddresses);

// The CURLOPT_RESOLVE entry that gives the url's host and port the
// addresses, in their order; it expires in curl's cache as curl's own
// lookups do.
QByteArray resolveEntry(const QUrl &url, const QStringList &addresses);

// The addresses of a name as text (IPv6 in brackets), in the order the
// resolver gave them, or none and why.
using Done = std::function<void(const QStringList &addresses, const QString &error)>;

// Looks `name` up, or waits for its lookup under way, or takes its answer
// of the last minute. `done` runs from the event loop of `context`'s
// thread, unless cancel() came first. Returns the ticket for cancel(),
// which the caller calls before `context` is destroyed.
quint64 find(const QString &name, QObject *context, Done done);

// `done` of this ticket will not run; nothing waits for the lookup. A
// ticket of 0, or one already answered, is passed over.
void cancel(quint64 ticket);

} // namespace HostLookups
