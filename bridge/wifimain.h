// Start-up of the bridge, its global state, its worker threads, the module
// commands and the heartbeat.
#pragma once

#include "FIFO.h"

#include <net/if.h>
#include <netinet/in.h>
#include <atomic>
#include <cstdint>

constexpr int APP_CLIENT = 1; // "linkrelay sta"
constexpr int APP_SERVER = 0; // "linkrelay ap" (any other first argument)

extern int apptype;
extern uint8_t g_debug_status;
extern int serverfd;
extern int clientfd;
extern struct ifreq ifr_mac;
extern FIFO_S *gUartRxBuf;
extern std::atomic<int64_t> gHeartBeartTime;   // microseconds
extern sockaddr_in gServerAddr;                 // the server's address (client role filter)
// Makes the receive ring buffer at start-up (FIFO_S_Create; tests put in one that fails).
extern FIFO_S *(*gCreateRxBuffer)(uint32_t size);

constexpr uint32_t UART_RX_BUFFER_SIZE = 1024;
constexpr int64_t HEARTBEAT_DEFAULT_US = 500000;
constexpr int64_t HEARTBEAT_MIN_MS = 10;

// The whole program; returns the exit status.
int linkrelay_main(int argc, char **argv);
void help();

// First-start edit of the start script: puts "linkrelay sta & #firstChangeflag"
// once before the first airjoin line and reboots when the edit is really there.
// 0 when nothing had to be done or the edit was made, -1 otherwise.
int change_rcs_setup();

// Clears the command table and registers the handlers of the role.
void register_module_handlers(int role);

void *read_uart_thread(void *arg);
void *uart_to_socket_thread(void *arg);
void *socket_to_uart_thread(void *arg);
void *heartBeat_task_thread(void *arg);

// One serial read into the ring buffer (as much as it has room for); the bytes
// stored, 0 when the buffer stayed full, -1 on a read error.
int read_uart_once(FIFO_S *fifo);
// Receives one datagram and relays it to the serial line when its sender may
// talk to the controller; the bytes relayed, 0 when dropped, -1 on error.
int socket_to_uart_once();
// One heartbeat: reads the link quality and network kind and sends them.
void heartbeat_once();
// Last link quality read by the heartbeat.
uint8_t heartbeat_link_quality();

void QueryVersionCmdHandler(const uint8_t *frame, uint16_t total);
void SetWifiModeCmdHandler(const uint8_t *frame, uint16_t total);
void SetMacAddrCmdHandler(const uint8_t *frame, uint16_t total);
void WifiApConnectCmdHandler(const uint8_t *frame, uint16_t total);
void SetHeartBeatFreqCmdHandler(const uint8_t *frame, uint16_t total);
