#include "SystemAuthorities.h"

#include <QByteArray>
#include <QtGlobal>

#include <openssl/err.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace {

struct Paths {
    std::string file;      // the bundle; empty: none
    std::string directory; // the hashed directory (or a list, ':' between); empty: none

    bool operator<(const Paths &other) const
    {
        return std::tie(file, directory) < std::tie(other.file, other.directory);
    }
};

// The paths curl itself would read, as a fresh handle has them; OpenSSL's
// own where curl does not tell them.
const Paths &curlDefaults()
{
    static const Paths defaults = [] {
        Paths paths{X509_get_default_cert_file(), X509_get_default_cert_dir()};
#if LIBCURL_VERSION_NUM >= 0x075400 // 7.84: the handle tells its defaults
        if (CURL *easy = curl_easy_init()) {
            char *file = nullptr;
            char *directory = nullptr;
            if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &file) == CURLE_OK)
                paths.file = file != nullptr ? file : "";
            if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &directory) == CURLE_OK)
                paths.directory = directory != nullptr ? directory : "";
            curl_easy_cleanup(easy);
        }
#endif
        return paths;
    }();
    return defaults;
}

// SSL_CERT_FILE and SSL_CERT_DIR, each where set, else curl's defaults.
Paths currentPaths()
{
    Paths paths = curlDefaults();
    const QByteArray file = qgetenv(X509_get_default_cert_file_env());
    const QByteArray directory = qgetenv(X509_get_default_cert_dir_env());
    if (!file.isEmpty())
        paths.file = file.toStdString();
    if (!directory.isEmpty())
        paths.directory = directory.toStdString();
    return paths;
}

X509_STORE *makeStore(const Paths &paths)
{
    X509_STORE *store = X509_STORE_new();
    if (store == nullptr)
        return nullptr;
    // As curl sets up its own stores: an intermediate authority in the
    // store is trusted as a root is.
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
    // A missing bundle or directory adds nothing; the other may still have
    // the authority a chain needs.
    if (!paths.file.empty())
        X509_STORE_load_file(store, paths.file.c_str());
    if (!paths.directory.empty())
        X509_STORE_load_path(store, paths.directory.c_str());
    // What a missing file left in the thread's error queue must not be
    // taken for a later connection's error.
    ERR_clear_error();
    return store;
}

// The store of `paths`, made at the first request that needs it and kept
// until the process ends (every connection holds a reference of its own
// while it lives).
X509_STORE *storeOf(const Paths &paths)
{
    static std::mutex lock;
    static auto *stores = new std::map<Paths, X509_STORE *>;
    const std::lock_guard<std::mutex> hold(lock);
    const auto known = stores->find(paths);
    if (known != stores->end())
        return known->second;
    X509_STORE *store = makeStore(paths);
    if (store != nullptr)
        stores->emplace(paths, store);
    return store;
}

// Whether curl runs its TLS on the OpenSSL this library is linked with, so
// that the context curl hands over takes this library's store.
bool curlUsesThisOpenSsl()
{
    static const bool same = [] {
        const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
        const std::string prefix = "OpenSSL/" + std::to_string(OPENSSL_VERSION_MAJOR) + '.';
        return info != nullptr && info->ssl_version != nullptr &&
               std::strncmp(info->ssl_version, prefix.c_str(), prefix.size()) == 0;
    }();
    return same;
}

// curl's call on each new TLS connection. curl fills the context's store
// only after this call: given no paths, it reads nothing into it, and for
// the later connections of a multi it puts in the store of the multi's
// first one instead, which is this same shared store.
CURLcode takeStore(CURL *, void *context, void *store)
{
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX *>(context), static_cast<X509_STORE *>(store));
    return CURLE_OK;
}

} // namespace

namespace systemauthorities {

bool use(CURL *easy)
{
    if (!curlUsesThisOpenSsl())
        return false;
    X509_STORE *store = storeOf(currentPaths());
    if (store == nullptr || curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &takeStore) != CURLE_OK)
        return false;
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, store);
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    return true;
}

} // namespace systemauthorities
