// Bodies packed as a web server may pack them, for the tests that show the
// client never unpacks what it is sent.
#pragma once

#include <QByteArray>

// A gzip stream of `unpackedBytes` zero bytes: a small body that unpacks to
// any size.
QByteArray gzipOfZeros(qint64 unpackedBytes);
