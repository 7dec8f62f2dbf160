// The robots' radio network of the end-to-end match, on loopback: the server
// sends its frames for the robots to one address (its robot broadcast), and
// every robot's bridge must hear them. The bridges cannot share a port on one
// machine, so this program takes each datagram arriving at 127.0.0.1:<port>
// and passes it on, unchanged and from 127.0.0.1 (the bridges take frames
// only from the server's address), to 127.0.0.1:<robot port> for every robot
// port given. SIGTERM or SIGINT ends it.
//
// Usage: e2e_radio <port> <robot port>...
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

volatile sig_atomic_t gStop = 0;

void onStopSignal(int)
{
    gStop = 1;
}

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <port> <robot port>...\n", argv[0]);
        return 2;
    }
    struct sigaction sa {};
    sa.sa_handler = onStopSignal; // no SA_RESTART: a signal ends the wait
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in here = loopback(uint16_t(std::atoi(argv[1])));
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr *>(&here), sizeof here) != 0) {
        std::perror("radio: cannot listen");
        return 1;
    }
    std::vector<sockaddr_in> robots;
    for (int i = 2; i < argc; ++i)
        robots.push_back(loopback(uint16_t(std::atoi(argv[i]))));
    std::printf("radio: passing datagrams from port %s to %d robots\n", argv[1], argc - 2);
    std::fflush(stdout);

    long passed = 0;
    char buf[65536];
    while (!gStop) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::perror("radio: receive");
            return 1;
        }
        for (const sockaddr_in &to : robots)
            sendto(fd, buf, size_t(n), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        ++passed;
    }
    std::printf("radio: stopped after %ld datagrams\n", passed);
    close(fd);
    return 0;
}
