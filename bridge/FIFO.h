// Byte ring buffer between the serial reader (the only producer) and the frame
// reader (the only consumer). The consumer looks at stored bytes in place, at
// any offset, and removes them only once it has checked a whole frame.
#pragma once

#include <pthread.h>
#include <cstdint>

struct FIFO_S {
    uint8_t *start;      // first byte of the storage
    uint8_t *end;        // last byte of the storage (start + size - 1)
    int32_t free;        // free bytes
    uint32_t size;       // capacity
    uint32_t used;       // stored bytes
    uint32_t readIndex;  // oldest stored byte
    uint32_t writeIndex; // where the next byte goes
    pthread_mutex_t mutex;     // error-checking mutex, guards every field
    pthread_cond_t changed;    // signalled when a waiter's condition has come true
    uint32_t usedWanted;       // the stored count the consumer waits for (0: not waiting)
    uint32_t freeWanted;       // 1 while the producer waits for room
};

// Allocates a buffer of size bytes; none for size 0, when memory runs out or
// when its lock or its condition cannot be made.
FIFO_S *FIFO_S_Create(uint32_t size);
// Frees a buffer made by FIFO_S_Create (the program itself never does).
void FIFO_S_Destroy(FIFO_S *fifo);
int FIFO_S_Init(FIFO_S *fifo, uint8_t *storage, uint32_t size);
// Appends up to n bytes while there is room; the number stored, -1 without a source.
int FIFO_S_Puts(FIFO_S *fifo, const uint8_t *source, uint32_t n);
// The byte at offset from the oldest one, or 0 (with a message) beyond the stored bytes.
int FIFO_S_PreRead(FIFO_S *fifo, uint32_t offset);
// Copies min(n, used - offset) bytes from offset on, wrapping; nothing is removed.
uint32_t FIFO_S_PreReadS(FIFO_S *fifo, uint8_t *destination, uint32_t offset, uint32_t n);
// Drops up to n of the oldest bytes; the number dropped.
uint32_t FIFO_S_Discard(FIFO_S *fifo, uint32_t n);
int FIFO_S_Flush(FIFO_S *fifo);
int FIFO_S_CountUsed(FIFO_S *fifo);
int FIFO_S_CountFree(FIFO_S *fifo);
// The read index, write index and stored count, taken together under the lock
// (for reports from a thread other than the consumer).
void FIFO_S_Indices(FIFO_S *fifo, uint32_t *readIndex, uint32_t *writeIndex, uint32_t *used);

// A timeout that never ends: the wait lasts until its condition holds, and
// the waiting thread is not woken before.
constexpr uint32_t FIFO_S_WAIT_FOREVER = UINT32_MAX;

// Waits until at least minUsed bytes are stored or timeoutUs microseconds have
// passed; returns the stored count. For the one consumer: it is woken once, by
// the append that makes the count, not by every append before it.
int FIFO_S_WaitUsed(FIFO_S *fifo, uint32_t minUsed, uint32_t timeoutUs);
// Waits until at least one byte is free or timeoutUs have passed; the free
// count. For the one producer: woken by the discard or flush that makes room.
int FIFO_S_WaitFree(FIFO_S *fifo, uint32_t timeoutUs);
