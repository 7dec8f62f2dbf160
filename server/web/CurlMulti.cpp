/*
 * Drives libcurl's socket interface from Qt's event loop. curl says through onSocket and onTimer
 * which sockets and which time-out it wants watched; when a notifier or the timer fires, act()
 * passes the event to curl, and afterAction() then tells the transfers what came of it. Slots run
 * in that second half may re-enter this code, so the depth of act() calls and the rounds still
 * running are kept as shared state.
 */
#include "CurlMulti.h"

#include <QSocketNotifier>
#include <QTimerEvent>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>

void CurlMulti::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

// The port of an IPv4 or IPv6 socket address; -1 for another family.
int portOf(const sockaddr_storage &address)
{
    // Ports are stored in network byte order; ntohs makes them comparable with the plain numbers
    // idleSocketHasInput() is given.
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return -1;
}

} // namespace

std::shared_ptr<CurlMulti> CurlMulti::create()
{
    return std::shared_ptr<CurlMulti>(new CurlMulti, [](CurlMulti *multi) {
        // Above zero, an act() further up the stack still has to touch m_rounds and m_acting after
        // the slot returns, so deleting here would pull the object from under it.
        if (multi->m_acting > 0)
            multi->deleteLater();
        else
            delete multi;
    });
}

CurlMulti::CurlMulti()
{
    initialize();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxConnectionsPerServer);
    // The multi serves one server: its connections in all are that server's
    // (a connection kept alive is closed to make room when needed).
    curl_multi_setopt(m_multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, kMaxConnectionsPerServer);
    // One request at a time on a connection (HTTP/1.1 without pipelining).
    curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, long(CURLPIPE_NOTHING));
}

CurlMulti::~CurlMulti()
{
    m_timer.stop();
    // Every transfer holds this multi while it lives, so none is left in it;
    // the cleanup closes the pooled connections.
    curl_multi_cleanup(m_multi);
    // Comes after the cleanup, so that a socket callback curl makes while closing connections
    // still finds its entry in m_watches.
    for (const Watch &w : qAsConst(m_watches)) {
        delete w.read;
        delete w.write;
    }
}

bool CurlMulti::add(CURL *easy, CurlTransfer *transfer)
{
    // Set before the handle is added: afterAction() gets from a finished handle back to its
    // transfer through this pointer alone.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer);
    return curl_multi_add_handle(m_multi, easy) == CURLM_OK;
}

void CurlMulti::remove(CURL *easy)
{
    // A result already collected into a running round is still told after this; only forget()
    // stops that.
    curl_multi_remove_handle(m_multi, easy);
}

void CurlMulti::markDirty(CurlTransfer *transfer)
{
    if (!m_dirty.contains(transfer))
        m_dirty.append(transfer);
}

void CurlMulti::forget(CurlTransfer *transfer)
{
    m_dirty.removeAll(transfer);
    // Entries are set to null, not removed, because afterAction() walks these lists by index. If
    // A's deliver() destroys B in {A, B, C}, the list becomes {A, null, C} and C is still reached;
    // removal would shift C into B's place and skip it.
    for (Round *round : qAsConst(m_rounds)) {
        std::replace(round->dirty.begin(), round->dirty.end(), transfer, static_cast<CurlTransfer *>(nullptr));
        for (auto &d : round->done) {
            if (d.first == transfer)
                d.first = nullptr;
        }
    }
}

void CurlMulti::runSoon()
{
    QMetaObject::invokeMethod(
        this, [this] { act(CURL_SOCKET_TIMEOUT, 0); }, Qt::QueuedConnection);
}

int CurlMulti::onSocket(CURL *, curl_socket_t socket, int what, void *multi, void *)
{
    auto *self = static_cast<CurlMulti *>(multi);
    if (what == CURL_POLL_REMOVE)
        self->unwatch(socket);
    else
        self->watch(socket, what);
    return 0;
}

int CurlMulti::onTimer(CURLM *, long timeoutMs, void *multi)
{
    auto *self = static_cast<CurlMulti *>(multi);
    // A negative time-out means curl wants no timer. Zero still goes through the event loop, so
    // curl is not called again from inside its own callback.
    if (timeoutMs < 0)
        self->m_timer.stop();
    else
        self->m_timer.start(int(qMin(timeoutMs, long(INT_MAX))), self);
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what)
{
    // `what` is the whole set of events now wanted, not a change to it: going from CURL_POLL_INOUT
    // to CURL_POLL_OUT keeps both notifiers and switches the read one off.
    Watch &w = m_watches[socket];
    const auto notifier = [this, socket](QSocketNotifier::Type type, int events) {
        auto *n = new QSocketNotifier(socket, type, this);
        connect(n, &QSocketNotifier::activated, this, [this, socket, events] { act(socket, events); });
        return n;
    };
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && w.read == nullptr)
        w.read = notifier(QSocketNotifier::Read, CURL_CSELECT_IN);
    if (w.read != nullptr)
        w.read->setEnabled(wantRead);
    if (wantWrite && w.write == nullptr)
        w.write = notifier(QSocketNotifier::Write, CURL_CSELECT_OUT);
    if (w.write != nullptr)
        w.write->setEnabled(wantWrite);
}

void CurlMulti::unwatch(curl_socket_t socket)
{
    const auto it = m_watches.find(socket);
    if (it == m_watches.end())
        return;
    // The notifier may be the one whose signal is running: it is switched
    // off now (a new socket may get the same number at once) and deleted
    // once that signal has returned.
    for (QSocketNotifier *n : {it->read, it->write}) {
        if (n != nullptr) {
            n->setEnabled(false);
            n->disconnect(this);
            n->deleteLater();
        }
    }
    m_watches.erase(it);
}

void CurlMulti::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // QBasicTimer repeats until stopped. It is stopped before act(), since curl may set a new
    // time-out through onTimer during that call and a later stop would lose it.
    m_timer.stop();
    act(CURL_SOCKET_TIMEOUT, 0);
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    // Counted until afterAction() has returned, as the slots that may release the last reference
    // to the multi run there.
    ++m_acting;
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    afterAction();
    --m_acting;
}

bool CurlMulti::idleSocketHasInput(int peerPort, int localPort) const
{
    // The connection is found by its pair of ports; a socket that can't be queried, or is not yet
    // connected, is passed over.
    for (const curl_socket_t socket : m_sockets) {
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        if (::getsockname(socket, reinterpret_cast<sockaddr *>(&local), &localLength) != 0 ||
            ::getpeername(socket, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0 ||
            portOf(local) != localPort || portOf(peer) != peerPort)
            continue;
        pollfd p{socket, POLLIN, 0};
        // A zero time-out makes poll return at once. It also counts a hang-up or socket error,
        // which are reported without being asked for, so a connection the peer has closed gives
        // true as well.
        return ::poll(&p, 1, 0) > 0;
    }
    return false;
}

void CurlMulti::afterAction()
{
    Round round;
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // Handle and result are copied out first, because the message is no longer valid once the
        // handle is removed from the multi.
        CURL *easy = message->easy_handle;
        const CURLcode result = message->data.result;
        CurlTransfer *transfer = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
        curl_multi_remove_handle(m_multi, easy);
        round.done.append({transfer, result});
    }
    // Signals go out only now, with curl out of the way; a slot may destroy
    // a transfer of either list, or start new ones.
    round.dirty = std::exchange(m_dirty, {});
    m_rounds.append(&round);
    // Dirty transfers go before finished ones: a transfer that got its last bytes and ended in the
    // same round has deliver() called first, then transferDone().
    for (int i = 0; i < round.dirty.size(); ++i) {
        if (CurlTransfer *transfer = round.dirty.at(i))
            transfer->deliver();
    }
    for (int i = 0; i < round.done.size(); ++i) {
        if (CurlTransfer *transfer = round.done.at(i).first)
            transfer->transferDone(round.done.at(i).second);
    }
    // The round lives on this stack frame, so its pointer must leave m_rounds before the return,
    // or forget() would write through a dangling one.
    m_rounds.removeOne(&round);
}
