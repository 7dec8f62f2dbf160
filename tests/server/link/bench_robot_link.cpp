// Robot-link throughput and latency: a loopback UDP sender (its own thread)
// sends frames to the robot link (its own thread), which hands each good frame
// through a blocking queued connection to a receiver in the main thread, as it
// will to the main window. Prints frames per second and the median and 99th
// percentile of the time from send to delivery.
#include "RobotLinkBench.h"

#include <QCoreApplication>
#include <QUdpSocket>

#include <algorithm>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
    // Frames to the robots go to a socket of this program that nobody reads.
    QUdpSocket robots;
    if (!robots.bind(QHostAddress(QHostAddress::LocalHost), 0))
        return 1;
    qputenv("SKIRMIX_ROBOT_BROADCAST", QByteArray("127.0.0.1:") + QByteArray::number(robots.localPort()));
    // Throughput with a queue of frames, then the latency of a lone frame.
    int rc = 0;
    for (const auto &phase : {std::make_pair(frames, 64), std::make_pair(std::max(100, frames / 10), 1)}) {
        const robotlinkbench::Figures f = robotlinkbench::run(phase.first, phase.second);
        robotlinkbench::print(f, phase.second);
        if (f.delivered != size_t(phase.first))
            rc = 1;
    }
    return rc;
}
