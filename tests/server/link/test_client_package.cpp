// The client package and the stream reader that reassembles packages from a
// TCP connection: whole packages in order, split packages waiting for the
// rest, merged packages taken one by one; the login data and its limits.
#include "ClientPackage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// For an empty vector data() may be null, so the builder has to accept a null pointer with length
// 0; the heartbeat packages below rely on that.
Bytes pkg(uint8_t receiver, uint8_t sender, uint16_t cmd, const Bytes &data)
{
    return buildClientPackage(receiver, sender, cmd, data.data(), data.size());
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Takes packages until next() returns false, which means that the buffer holds no further whole
// package. A partial one stays in the reader for the next append().
std::vector<ClientPackage> drain(ClientPackageReader &r)
{
    std::vector<ClientPackage> out;
    ClientPackage p;
    while (r.next(&p))
        out.push_back(p);
    return out;
}

} // namespace

TEST(ClientPackage, HeaderIsLittleEndian)
{
    const Bytes b = pkg(0xFF, 0x80, 0x0104, {9, 8, 7});
    // Six header bytes come first: receiver, sender, command 0x0104 as 04 01, and length 3 as 03
    // 00. The data follows unchanged.
    EXPECT_EQ(b, (Bytes{0xFF, 0x80, 0x04, 0x01, 0x03, 0x00, 9, 8, 7}));
    const common_package_t h = common_package_t::fromBytes(b.data());
    EXPECT_EQ(h.receiver_id, 0xFF);
    EXPECT_EQ(h.sender_id, 0x80);
    EXPECT_EQ(h.cmd_type, 0x0104);
    EXPECT_EQ(h.data_len, 3);
}

TEST(ClientPackage, LoginReplyIsTenBytes)
{
    // Six header bytes with command 0 and data length 4, then the status as four bytes, low byte
    // first: status 2 becomes 2, 0, 0, 0. The sender is 0x80, the id that clients use as receiver.
    EXPECT_EQ(buildLoginReply(3, LOGIN_DIGEST_ERROR), (Bytes{3, 0x80, 0, 0, 4, 0, 2, 0, 0, 0}));
    EXPECT_EQ(buildLoginReply(9, LOGIN_ALREADY_ONLINE), (Bytes{9, 0x80, 0, 0, 4, 0, 1, 0, 0, 0}));
}

TEST(ClientPackageReader, ThreeWholePackagesInOneReadInOrder)
{
    ClientPackageReader r;
    // The package in the middle has no data, so the next header starts right behind its six header
    // bytes. The reader must not take a length of 0 for an incomplete package.
    const Bytes all = cat({pkg(0x80, 1, CLIENT_CMD_MESSAGE, {'h', 'i', 0}), pkg(0x80, 1, CLIENT_CMD_HEARTBEAT, {}),
                           pkg(0x80, 1, CLIENT_CMD_READY, {0, 0, 8})});
    r.append(all.data(), all.size());
    const auto got = drain(r);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].header.cmd_type, CLIENT_CMD_MESSAGE);
    EXPECT_EQ(got[0].data, (Bytes{'h', 'i', 0}));
    EXPECT_EQ(got[1].header.cmd_type, CLIENT_CMD_HEARTBEAT);
    EXPECT_TRUE(got[1].data.empty());
    EXPECT_EQ(got[2].header.cmd_type, CLIENT_CMD_READY);
    EXPECT_EQ(r.buffered(), 0u);
}

TEST(ClientPackageReader, PartialPackageWaitsForItsRest)
{
    // One whole package and the first 4 bytes of the next: the first is taken,
    // the 4 bytes are kept, and the next read completes the second package.
    ClientPackageReader r;
    const Bytes first = pkg(0x80, 2, CLIENT_CMD_HEARTBEAT, {});
    const Bytes second = pkg(0x80, 2, CLIENT_CMD_MESSAGE, {'a', 'b', 'c'});
    Bytes read1 = first;
    // The length field is at bytes 4 and 5 of the header, so after 4 bytes the reader cannot even
    // know how long the second package will be.
    read1.insert(read1.end(), second.begin(), second.begin() + 4);
    r.append(read1.data(), read1.size());
    auto got = drain(r);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(r.buffered(), 4u);
    r.append(second.data() + 4, second.size() - 4);
    got = drain(r);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].header.cmd_type, CLIENT_CMD_MESSAGE);
    EXPECT_EQ(got[0].data, (Bytes{'a', 'b', 'c'}));
}

TEST(ClientPackageReader, ThreeBytesGiveNothing)
{
    ClientPackageReader r;
    const Bytes b{0x80, 1, 11};
    r.append(b.data(), b.size());
    // With less than a six-byte header there is nothing to hand out, so the null target is not
    // written and the bytes stay buffered.
    EXPECT_FALSE(r.next(nullptr));
    EXPECT_EQ(r.buffered(), 3u);
}

// Every way of cutting a stream of packages into reads gives the same packages.
class SplitReads : public ::testing::TestWithParam<size_t> {};

TEST_P(SplitReads, SameResultWhateverTheChunkSize)
{
    Bytes login(21 + 5, 0);
    login[4] = 7;
    login[21] = 'A';
    // The packages take 32, 6, 306 and 7 bytes, 351 in all. The last has a command without a name
    // here and must still come through, as the reader does not filter by command.
    const Bytes stream = cat({pkg(0x80, 0, CLIENT_CMD_LOGIN, login), pkg(0x80, 0, CLIENT_CMD_HEARTBEAT, {}),
                              pkg(0x80, 0, CLIENT_CMD_MESSAGE, Bytes(300, 'x')), pkg(0x80, 0, 0x1234, {1})});
    const size_t chunk = GetParam();
    ClientPackageReader r;
    std::vector<ClientPackage> got;
    for (size_t pos = 0; pos < stream.size(); pos += chunk) {
        // The last read is shorter when the chunk size does not divide the stream: chunks of 100
        // give 100, 100, 100 and 51.
        const size_t n = std::min(chunk, stream.size() - pos);
        r.append(stream.data() + pos, n);
        const auto more = drain(r);
        got.insert(got.end(), more.begin(), more.end());
    }
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].header.cmd_type, CLIENT_CMD_LOGIN);
    EXPECT_EQ(got[0].data, login);
    EXPECT_EQ(got[1].header.cmd_type, CLIENT_CMD_HEARTBEAT);
    EXPECT_EQ(got[2].data, Bytes(300, 'x'));
    EXPECT_EQ(got[3].header.cmd_type, 0x1234);
    EXPECT_EQ(r.buffered(), 0u);
}

// 1 cuts everywhere, 5, 6 and 7 lie around the header size, 31 stops one byte short of the end of
// the first package, and 4096 delivers the whole stream in one read.
INSTANTIATE_TEST_SUITE_P(ChunkSizes, SplitReads, ::testing::Values(1, 2, 5, 6, 7, 31, 100, 4096));

TEST(ClientPackageReader, LargestPackage)
{
    const Bytes data(0xFFFF, 0xAB);
    const Bytes b = pkg(0x80, 4, CLIENT_CMD_MESSAGE, data);
    ASSERT_EQ(b.size(), 6u + 0xFFFF);
    ClientPackageReader r;
    // All but the last of the 65541 bytes: one missing byte must hold the package back, and that
    // byte alone must then release it.
    r.append(b.data(), b.size() - 1);
    EXPECT_FALSE(r.next(nullptr));
    r.append(b.data() + b.size() - 1, 1);
    ClientPackage p;
    ASSERT_TRUE(r.next(&p));
    EXPECT_EQ(p.data, data);
}

TEST(ClientLogin, ParsesFixedPartAndName)
{
    Bytes d(21);
    d[0] = 4, d[1] = 3, d[2] = 2, d[3] = 1; // version 0x01020304
    d[4] = 7;
    for (int i = 0; i < 16; ++i)
        d[5 + i] = static_cast<uint8_t>(0xA0 + i);
    const std::string name = "Alpha";
    d.insert(d.end(), name.begin(), name.end());
    d.push_back(0);
    d.push_back('Z'); // behind the NUL: not part of the name

    client_login_t login{};
    std::string got;
    ASSERT_TRUE(parseClientLogin(d.data(), d.size(), &login, &got));
    EXPECT_EQ(login.version, 0x01020304u);
    EXPECT_EQ(clientVersionText(login.version), "1.2.3.4");
    EXPECT_EQ(login.robot, 7);
    EXPECT_EQ(login.digest[0], 0xA0);
    EXPECT_EQ(login.digest[15], 0xAF);
    EXPECT_EQ(got, "Alpha");

    // A name without NUL runs to the end; an exactly 21-byte login has no name.
    Bytes noNul(d.begin(), d.begin() + 21 + 3);
    // A null login target is allowed when just the name is wanted.
    ASSERT_TRUE(parseClientLogin(noNul.data(), noNul.size(), nullptr, &got));
    EXPECT_EQ(got, "Alp");
    // got still holds "Alp" here, so the check below also shows that a missing name clears the old
    // text.
    ASSERT_TRUE(parseClientLogin(d.data(), 21, nullptr, &got));
    EXPECT_EQ(got, "");
}

TEST(ClientLogin, ShorterThan21BytesIsNoLogin)
{
    const Bytes d(20, 0);
    client_login_t login{};
    EXPECT_FALSE(parseClientLogin(d.data(), d.size(), &login, nullptr));
    // Null data is refused even though the stated length would be enough.
    EXPECT_FALSE(parseClientLogin(nullptr, 30, &login, nullptr));
}

TEST(ClientLogin, VersionText)
{
    EXPECT_EQ(clientVersionText(0), "0.0.0.0");
    // The bytes FF, FE, FD and FC must print as unsigned numbers, highest byte first.
    EXPECT_EQ(clientVersionText(0xFFFEFDFC), "255.254.253.252");
}
