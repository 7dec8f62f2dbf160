// One libcurl multi handle run from the Qt event loop of the thread that made
// it: curl's sockets are watched with socket notifiers and its time-outs with
// a single-shot timer. Its transfers share curl's pool of connections (kept
// alive and reused, at most kMaxConnectionsPerServer at once, further
// transfers queued) and its cache of resolved names. curl counts connections
// per host it connects to, which through a proxy is the proxy, so a multi is
// meant for the transfers to one server: the bound then holds per server
// whether a proxy is used or not.
//
// Transfers only collect bytes in curl's callbacks. What they tell their
// users (signals, the end of a transfer) happens in deliver(), which the
// multi calls once curl has returned, so a user may abort, delete or start a
// transfer from any of its slots.
#pragma once

#include <QBasicTimer>
#include <QHash>
#include <QSet>
#include <QList>
#include <QObject>
#include <QPair>

#include <curl/curl.h>

#include <memory>

class QSocketNotifier;

class CurlTransfer
{
public:
    virtual ~CurlTransfer() = default;
    // Tells the user what the callbacks collected since the last call.
    virtual void deliver() = 0;
    // curl has ended the transfer with `result`; its handle is out of the
    // multi already.
    virtual void transferDone(CURLcode result) = 0;
};

class CurlMulti : public QObject
{
public:
    static constexpr long kMaxConnectionsPerServer = 6;

    // Sets up curl's globals (and the TLS library's under them) once. Done
    // by the first multi made at the latest; a user that makes its multis
    // later calls it first, while the program is not yet ending.
    static void initialize();

    // Shared by a manager and its transfers. The last of them to let go may
    // do so from a slot the multi is calling; the multi is then deleted
    // once that call has returned.
    static std::shared_ptr<CurlMulti> create();
    ~CurlMulti() override;
    CurlMulti(const CurlMulti &) = delete;
    CurlMulti &operator=(const CurlMulti &) = delete;

    // Starts the transfer of `easy`, whose CURLOPT_PRIVATE is `transfer`.
    bool add(CURL *easy, CurlTransfer *transfer);
    // Ends it at once, whatever it is doing; an unfinished transfer's
    // connection is closed, never reused. Not from inside a curl callback.
    void remove(CURL *easy);
    // A transfer's callbacks have something for deliver().
    void markDirty(CurlTransfer *transfer);
    // A transfer that is being destroyed: nothing is delivered to it any more.
    void forget(CurlTransfer *transfer);
    // Runs curl once its callers have returned: after a transfer was paused
    // or resumed from outside a socket event.
    void runSoon();

    // The sockets curl has opened for this multi's connections and not yet
    // closed.
    void socketOpened(curl_socket_t socket) { m_sockets.insert(socket); }
    void socketClosed(curl_socket_t socket) { m_sockets.remove(socket); }
    // Whether the connection from local port `localPort` to peer port
    // `peerPort` has bytes (or its end) waiting to be read.
    bool idleSocketHasInput(int peerPort, int localPort) const;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    CurlMulti();

    struct Watch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };
    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *multi, void *socketData);
    static int onTimer(CURLM *handle, long timeoutMs, void *multi);
    void watch(curl_socket_t socket, int what);
    void unwatch(curl_socket_t socket);
    void act(curl_socket_t socket, int events);
    void afterAction();

    // What one round after curl's return tells its transfers; a transfer
    // destroyed meanwhile is set to null in every round still running (a
    // slot may run a nested event loop).
    struct Round {
        QList<CurlTransfer *> dirty;
        QList<QPair<CurlTransfer *, CURLcode>> done;
    };

    CURLM *m_multi = nullptr;
    QBasicTimer m_timer;
    QHash<curl_socket_t, Watch> m_watches;
    QList<CurlTransfer *> m_dirty;
    QList<Round *> m_rounds;
    int m_acting = 0; // depth of act() calls under way
    QSet<curl_socket_t> m_sockets;
};
