/*
 * Marks the fake as started, then announces each preset port.
 */
#include "SerialPortEnumerator.h"

void FakeSerialPortEnumerator::start()
{
    started = true;
    for (const SerialPortInfo &info : present)
        emit deviceDiscovered(info);
}
