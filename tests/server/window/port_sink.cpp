// Discard ports for a test script whose server must send somewhere: a UDP
// socket whose datagrams are read and dropped, and a TCP socket that is
// bound but does not listen (every connection to it is refused at once),
// both on 127.0.0.1 at ports of the system's choice. Prints
// "sink udp <port> tcp <port>" once both are bound; runs until SIGTERM or
// SIGINT, or until the process that started it ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

volatile sig_atomic_t gStop = 0;

void onStopSignal(int)
{
    gStop = 1;
}

int bindLoopback(int type, unsigned *port)
{
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return -1;
    *port = ntohs(a.sin_port);
    return fd;
}

} // namespace

int main()
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    struct sigaction sa {};
    sa.sa_handler = onStopSignal; // no SA_RESTART: a signal ends the wait
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    unsigned udpPort = 0, tcpPort = 0;
    const int udp = bindLoopback(SOCK_DGRAM, &udpPort);
    const int tcp = bindLoopback(SOCK_STREAM, &tcpPort);
    if (udp < 0 || tcp < 0) {
        std::perror("port sink: cannot bind on loopback");
        return 1;
    }
    std::printf("sink udp %u tcp %u\n", udpPort, tcpPort);
    std::fflush(stdout);
    char buf[65536];
    while (!gStop) {
        if (recv(udp, buf, sizeof buf, 0) < 0 && errno != EINTR) {
            std::perror("port sink: receive");
            return 1;
        }
    }
    close(tcp);
    close(udp);
    return 0;
}
