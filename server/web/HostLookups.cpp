#include "HostLookups.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUrl>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long a name's addresses are used without asking again, as the access
// manager's own lookups keep them.
constexpr std::chrono::seconds kAnswerLifetime(60);

struct Waiter {
    quint64 ticket;
    QObject *context;
    HostLookups::Done done;
};

struct Name {
    bool running = false;     // a lookup thread is under way
    QList<Waiter> waiting;    // for that lookup
    QStringList addresses;    // the last answer, while fresh
    Clock::time_point freshUntil;
};

struct Registry {
    std::mutex mutex;
    QHash<QString, Name> names;
    QHash<quint64, QString> waitingFor;      // ticket -> name, while its lookup runs
    QHash<quint64, HostLookups::Done> told;  // answers on their way to their context
    quint64 lastTicket = 0;
};

// Never destroyed: a lookup thread may outlive main() and every static.
Registry &registry()
{
    static Registry *const r = new Registry;
    return *r;
}

// Hands an answer to the ticket's context, from its event loop. Called with
// the registry locked, so the context, which cancels its tickets before it
// goes, is alive; an answer still on its way when the context goes is
// dropped with the context's events.
void tell(Registry &r, quint64 ticket, QObject *context, HostLookups::Done done, const QStringList &addresses,
          const QString &error)
{
    r.told.insert(ticket, std::move(done));
    QMetaObject::invokeMethod(
        context,
        [ticket, addresses, error] {
            HostLookups::Done done;
            {
                Registry &r = registry();
                const std::lock_guard<std::mutex> lock(r.mutex);
                const auto it = r.told.find(ticket);
                if (it == r.told.end())
                    return; // cancelled meanwhile
                done = std::move(*it);
                r.told.erase(it);
            }
            done(addresses, error);
        },
        Qt::QueuedConnection);
}

// Ends the lookup of `name`: every request waiting for it is told.
void answer(Registry &r, const QString &name, const QStringList &addresses, const QString &error)
{
    Name &n = r.names[name];
    n.running = false;
    n.addresses = addresses;
    n.freshUntil = Clock::now() + kAnswerLifetime;
    const QList<Waiter> waiting = std::exchange(n.waiting, {});
    for (const Waiter &w : waiting) {
        r.waitingFor.remove(w.ticket);
        tell(r, w.ticket, w.context, w.done, addresses, error);
    }
    if (addresses.isEmpty())
        r.names.remove(name); // a failure is not kept
}

// Whether this machine can make IPv6 sockets at all; where it cannot, only
// IPv4 addresses are asked for, as curl's own lookups do.
bool ipv6Works()
{
    static const bool works = [] {
        const int s = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return false;
        ::close(s);
        return true;
    }();
    return works;
}

// The lookup thread: asks the resolver, however long it takes, then tells
// whoever waits by then. Only plain strings until the registry is locked.
void lookUp(const std::string name, const bool ipv6)
{
    addrinfo hints{};
    hints.ai_family = ipv6 ? AF_UNSPEC : AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    std::vector<std::string> addresses;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0) {
        for (const addrinfo *a = found; a != nullptr; a = a->ai_next) {
            if (a->ai_family != AF_INET && a->ai_family != AF_INET6)
                continue;
            char text[NI_MAXHOST];
            if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
                continue;
            const std::string address = a->ai_family == AF_INET6 ? "[" + std::string(text) + "]" : std::string(text);
            bool seen = false;
            for (const std::string &known : addresses)
                seen = seen || known == address;
            if (!seen)
                addresses.push_back(address);
        }
        ::freeaddrinfo(found);
    }

    Registry &r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    QStringList list;
    for (const std::string &address : addresses)
        list << QString::fromStdString(address);
    const QString host = QString::fromStdString(name);
    answer(r, host, list, list.isEmpty() ? QStringLiteral("Could not resolve host: %1").arg(host) : QString());
}

int portOf(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

QString asciiName(const QUrl &url)
{
    return QString::fromLatin1(QUrl::toAce(url.host())).toLower();
}

} // namespace

QString HostLookups::nameToLookUp(const QUrl &url, const QStringList &hostAddresses)
{
    const QString host = url.host();
    if (host.isEmpty() || !QHostAddress(host).isNull())
        return QString();
    const QString name = asciiName(url);
    if (name.isEmpty())
        return QString(); // curl refuses it itself
    const QString port = QString::number(portOf(url));
    for (QString entry : hostAddresses) {
        if (entry.startsWith(QLatin1Char('-')))
            continue; // takes an entry away
        if (entry.startsWith(QLatin1Char('+')))
            entry.remove(0, 1);
        const QStringList parts = entry.split(QLatin1Char(':'));
        if (parts.size() >= 3 && parts.at(0).compare(name, Qt::CaseInsensitive) == 0 && parts.at(1) == port)
            return QString();
    }
    return name;
}

QByteArray HostLookups::resolveEntry(const QUrl &url, const QStringList &addresses)
{
    return '+' + asciiName(url).toLatin1() + ':' + QByteArray::number(portOf(url)) + ':' +
           addresses.join(QLatin1Char(',')).toLatin1();
}

quint64 HostLookups::find(const QString &name, QObject *context, Done done)
{
    Registry &r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const quint64 ticket = ++r.lastTicket;
    Name &n = r.names[name];
    if (!n.running && !n.addresses.isEmpty() && Clock::now() < n.freshUntil) {
        tell(r, ticket, context, std::move(done), n.addresses, QString());
        return ticket;
    }
    n.waiting.append({ticket, context, std::move(done)});
    r.waitingFor.insert(ticket, name);
    if (!n.running) {
        n.running = true;
        try {
            std::thread(lookUp, name.toStdString(), ipv6Works()).detach();
        } catch (const std::system_error &e) {
            answer(r, name, QStringList(),
                   QStringLiteral("Could not resolve host: %1 (%2)").arg(name, QString::fromLocal8Bit(e.what())));
        }
    }
    return ticket;
}

void HostLookups::cancel(quint64 ticket)
{
    if (ticket == 0)
        return;
    Done dropped; // destroyed once the registry is unlocked
    Registry &r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const auto told = r.told.find(ticket);
    if (told != r.told.end()) {
        dropped = std::move(*told);
        r.told.erase(told);
        return;
    }
    const auto waiting = r.waitingFor.find(ticket);
    if (waiting == r.waitingFor.end())
        return;
    QList<Waiter> &list = r.names[*waiting].waiting;
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).ticket == ticket) {
            dropped = std::move(list[i].done);
            list.removeAt(i);
            break;
        }
    }
    r.waitingFor.erase(waiting);
}
