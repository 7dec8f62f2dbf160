// The robot link alone, measured: a loopback UDP sender (its own thread)
// sends frames to a robot link (its own thread), which hands each good frame
// through a blocking queued connection to a receiver in the calling thread,
// as it does to the main window. Used by bench_robot_link, and by the window
// benchmark to set the window's figures against the link's in the same run.
#pragma once

#include <cstddef>

namespace robotlinkbench {

struct Figures {
    int sent = 0;
    size_t delivered = 0;
    double wallS = 0;      // from the first send to the last delivery
    double framesPerS = 0; // deliveries a second between the first and the last
    double medianUs = 0;   // send to delivery
    double p99Us = 0;
};

// Sends `frames` status-sized frames with at most `inFlight` not yet
// delivered. Runs the calling thread's event loop (the application's main
// thread, before any window exists) and binds a port of the system's choice
// on loopback.
Figures run(int frames, int inFlight);

// One line of figures: "robot link, 64 frame(s) in flight: ...".
void print(const Figures &f, int inFlight);

} // namespace robotlinkbench
