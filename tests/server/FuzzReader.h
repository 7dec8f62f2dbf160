// One fuzz input read as a little program: single bytes choose the steps and
// runs of bytes become data. An input that has run out reads as 0 bytes and
// empty data, so every step is well defined to the end.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

struct FuzzReader {
    const uint8_t *p;
    size_t n;

    uint8_t byte() { return n ? (--n, *p++) : 0; }
    // Up to want bytes, fewer when the input ends first.
    QByteArray take(size_t want)
    {
        if (want > n)
            want = n;
        QByteArray out(reinterpret_cast<const char *>(p), static_cast<int>(want));
        p += want;
        n -= want;
        return out;
    }
};
