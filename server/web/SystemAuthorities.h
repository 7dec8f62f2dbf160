// The system's certificate authorities for https requests, read once per
// process and shared by every connection, instead of curl reading the whole
// bundle again for each new connection in the thread that runs it.
//
// The authorities are those of the bundle file and of the hashed directory
// (certificates named <subject hash>.0, .1, ... as c_rehash lays them out;
// read only when a chain needs one, and then kept): curl's own default
// paths, or SSL_CERT_FILE and SSL_CERT_DIR where these are set, as OpenSSL
// reads them. Either place alone is enough: a system without the bundle
// file verifies through the directory. One store is kept for each pair of
// paths.
#pragma once

#include <curl/curl.h>

namespace systemauthorities {

// Makes the https transfer of `easy` verify its server against the shared
// store of the system's authorities, with curl reading no authorities of
// its own. False, with `easy` left to curl's own reading, where curl's TLS
// library cannot take the store.
bool use(CURL *easy);

} // namespace systemauthorities
