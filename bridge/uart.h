// The serial line to the robot's main controller: 921600 baud, 8N1, fully raw.
// One thread reads; every write is whole under uart_mutex, so frames written
// by different threads never interleave.
#pragma once

#include <pthread.h>
#include <cstdint>

extern int mcu_uart_fd;            // -1 while closed
extern pthread_mutex_t uart_mutex;

int open_uart(int role);
int setup_uart(int speed, int databits, int parity, int stopbits);
int read_uart(uint8_t *buffer, int n);
int write_uart(const uint8_t *data, int n);
// The same write for a caller that already holds uart_mutex (so it can take
// what must follow the line's order, a sequence number, under the same lock).
int write_uart_locked(const uint8_t *data, int n);
void close_uart();
bool check_uart();
