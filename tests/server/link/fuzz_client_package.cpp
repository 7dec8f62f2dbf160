// Feeds arbitrary bytes to the client package reader, cut into reads of
// arbitrary sizes, and checks that reassembly gives the same packages as one
// read of the whole stream, and that every login is read within its bytes.
#include "ClientPackage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<ClientPackage> readAll(const uint8_t *data, size_t n, const uint8_t *cuts, size_t ncuts)
{
    ClientPackageReader r;
    std::vector<ClientPackage> out;
    size_t pos = 0;
    size_t c = 0;
    while (pos < n) {
        size_t chunk = n - pos;
        if (ncuts) {
            chunk = static_cast<size_t>(cuts[c++ % ncuts]) + 1;
            if (chunk > n - pos)
                chunk = n - pos;
        }
        r.append(data + pos, chunk);
        pos += chunk;
        ClientPackage p;
        while (r.next(&p)) {
            if (p.data.size() != p.header.data_len)
                std::abort();
            out.push_back(p);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte says how many of the following bytes choose read sizes.
    const size_t ncuts = data[0] % 16;
    if (size < 1 + ncuts)
        return 0;
    const uint8_t *cuts = data + 1;
    const uint8_t *stream = data + 1 + ncuts;
    const size_t n = size - 1 - ncuts;

    const std::vector<ClientPackage> whole = readAll(stream, n, nullptr, 0);
    const std::vector<ClientPackage> chunked = readAll(stream, n, cuts, ncuts);
    if (whole.size() != chunked.size())
        std::abort();
    for (size_t i = 0; i < whole.size(); ++i) {
        if (whole[i].data != chunked[i].data || whole[i].header.cmd_type != chunked[i].header.cmd_type ||
            whole[i].header.sender_id != chunked[i].header.sender_id)
            std::abort();
        const ClientPackage &p = whole[i];
        client_login_t login{};
        std::string name;
        const bool ok = parseClientLogin(p.data.data(), p.data.size(), &login, &name);
        if (ok != (p.data.size() >= CLIENT_LOGIN_SIZE))
            std::abort();
        if (ok && name.size() > p.data.size() - CLIENT_LOGIN_SIZE)
            std::abort();
        (void)clientVersionText(login.version);
        (void)textUntilNul(p.data.data(), p.data.size());
        const std::vector<uint8_t> again =
            buildClientPackage(p.header.receiver_id, p.header.sender_id, p.header.cmd_type, p.data.data(), p.data.size());
        if (again.size() != CLIENT_PACKAGE_HEADER_SIZE + p.data.size())
            std::abort();
    }
    return 0;
}
