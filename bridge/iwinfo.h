// The heartbeat's reading of the module's wireless status. iwinfo is run once
// a beat and its text is taken apart here, in the bridge, exactly as these two
// pipelines of text tools did it before (a C locale, their whole output):
//
//   iwinfo | grep -i link | awk '{print $6}' | awk -F / '{print $1}'
//   iwinfo | grep -i ssid | awk -F - '{print $1}' | awk -F '"' '{print $2}'
//
// The heartbeat looked only at the first 10 bytes of each pipeline's output,
// so the link quality and network kind below are what it made of those bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The bytes the link quality pipeline printed for iwinfo's text: for every
// line holding "link" in any letter case, its sixth blank-separated field up
// to the first "/", and a newline.
std::string iwinfo_link_output(const std::string &iwinfo);
// The bytes the network name pipeline printed: for every line holding "ssid"
// in any letter case, of what stands before its first "-" the part between
// the first and the second double quote mark (empty without one), and a newline.
std::string iwinfo_ssid_output(const std::string &iwinfo);

// How many bytes of each pipeline's output the heartbeat read.
constexpr size_t IWINFO_PIPELINE_READ = 10;
// How much of iwinfo's text the heartbeat reads: its status is a few hundred
// bytes an interface, and the first matching lines are what count.
constexpr size_t IWINFO_OUTPUT_MAX = 64 * 1024;

struct IwinfoReading {
    bool haveQuality = false; // false: nothing printed, the last link quality stays
    uint8_t quality = 0;      // the number at the start of the output, modulo 256
    uint8_t kind = 0;         // network name begins with "Kovrant": 1, "KV": 2, else 0
};
// The heartbeat's two values from iwinfo's text (empty when iwinfo printed
// nothing, failed or could not be started).
IwinfoReading iwinfo_reading(const std::string &iwinfo);
