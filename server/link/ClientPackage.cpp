/*
 * Converts client link packages between bytes and structs, and cuts a received stream into whole
 * packages. Bytes enter through append, gather in buf_ and leave through next; start_ marks how
 * much has been consumed, so taking a package moves an index and not the data. Multi-byte fields
 * go through the le_ helpers instead of being copied as whole structs.
 */
#include "ClientPackage.h"

#include "le.h"

#include <algorithm>
#include <cstring>

// Checks no length: the caller must provide 6 readable bytes, as next does before calling.
common_package_t common_package_t::fromBytes(const uint8_t *p)
{
    common_package_t h;
    h.receiver_id = p[0];
    h.sender_id = p[1];
    h.cmd_type = le_get_u16(p + 2);
    h.data_len = le_get_u16(p + 4);
    return h;
}

void common_package_t::toBytes(uint8_t *p) const
{
    p[0] = receiver_id;
    p[1] = sender_id;
    le_put_u16(p + 2, cmd_type);
    le_put_u16(p + 4, data_len);
}

client_login_t client_login_t::fromBytes(const uint8_t *p)
{
    client_login_t l;
    l.version = le_get_u32(p);
    l.robot = p[4];
    std::memcpy(l.digest, p + 5, sizeof l.digest);
    return l;
}

void client_login_t::toBytes(uint8_t *p) const
{
    le_put_u32(p, version);
    p[4] = robot;
    std::memcpy(p + 5, digest, sizeof digest);
}

void ClientPackageReader::append(const uint8_t *bytes, size_t n)
{
    if (!bytes || n == 0)
        return;
    // Drop what has been consumed before growing, so the buffer never holds
    // more than one partial package plus the new bytes.
    if (start_ > 0 && (start_ >= buf_.size() / 2 || buf_.size() + n > buf_.capacity())) {
        // With 100 bytes held and 60 consumed, the 40 unread ones move to the front. Waiting for
        // half the buffer, or for a pending reallocation, avoids a move after each small package.
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buf_.insert(buf_.end(), bytes, bytes + n);
}

bool ClientPackageReader::next(ClientPackage *out)
{
    const size_t avail = buf_.size() - start_;
    if (avail < CLIENT_PACKAGE_HEADER_SIZE)
        return false;
    const uint8_t *p = buf_.data() + start_;
    const common_package_t h = common_package_t::fromBytes(p);
    // A data_len of 10 needs 16 bytes. With 15 held nothing is consumed, and a later call reads
    // the same header again.
    const size_t total = CLIENT_PACKAGE_HEADER_SIZE + h.data_len;
    if (avail < total)
        return false;
    // A null out skips the package: it is still consumed.
    if (out) {
        out->header = h;
        out->data.assign(p + CLIENT_PACKAGE_HEADER_SIZE, p + total);
    }
    start_ += total;
    if (start_ == buf_.size()) {
        buf_.clear();
        start_ = 0;
    }
    return true;
}

std::vector<uint8_t> buildClientPackage(uint8_t receiver, uint8_t sender, uint16_t cmd,
                                        const uint8_t *data, size_t len)
{
    // Keeps the cast to 16 bits below exact: 70000 becomes 65535, where the bare cast would give
    // 4464.
    len = std::min<size_t>(len, 0xFFFF);
    if (!data)
        len = 0;
    std::vector<uint8_t> out(CLIENT_PACKAGE_HEADER_SIZE + len);
    common_package_t h{receiver, sender, cmd, static_cast<uint16_t>(len)};
    h.toBytes(out.data());
    if (len)
        std::memcpy(out.data() + CLIENT_PACKAGE_HEADER_SIZE, data, len);
    return out;
}

std::vector<uint8_t> buildLoginReply(uint8_t receiver, int32_t status)
{
    uint8_t s[4];
    le_put_i32(s, status);
    return buildClientPackage(receiver, CLIENT_ID_SERVER, CLIENT_CMD_LOGIN, s, sizeof s);
}

bool parseClientLogin(const uint8_t *data, size_t len, client_login_t *login, std::string *name)
{
    // Exactly 21 bytes are enough and give an empty name.
    if (!data || len < CLIENT_LOGIN_SIZE)
        return false;
    if (login)
        *login = client_login_t::fromBytes(data);
    if (name)
        *name = textUntilNul(data + CLIENT_LOGIN_SIZE, len - CLIENT_LOGIN_SIZE);
    return true;
}

std::string textUntilNul(const uint8_t *data, size_t len)
{
    if (!data)
        return std::string();
    const uint8_t *end = static_cast<const uint8_t *>(std::memchr(data, 0, len));
    const size_t n = end ? static_cast<size_t>(end - data) : len;
    return std::string(reinterpret_cast<const char *>(data), n);
}

std::string clientVersionText(uint32_t version)
{
    return std::to_string((version >> 24) & 0xFF) + "." + std::to_string((version >> 16) & 0xFF) + "." +
           std::to_string((version >> 8) & 0xFF) + "." + std::to_string(version & 0xFF);
}
