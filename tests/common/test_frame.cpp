// Checksums, the header finder and the frame extractor of the 0x5A frame.
#include "crc.h"
#include "frame.h"
#include "GoldenFrames.h"
#include "le.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a complete frame whose data bytes are all fill. The default 0xA5 is not the start byte
// 0x5A, so the data cannot offer the finder a second start position. The address and sequence
// arguments are the same for every frame built here.
std::vector<uint8_t> makeFrame(uint16_t len, uint16_t cmd = 0x0001, uint8_t fill = 0xA5)
{
    std::vector<uint8_t> data(len, fill);
    // An empty vector's data() may or may not be null, so null is passed explicitly to make the
    // zero-length case the same everywhere.
    return buildLongFrame(cmd, robot_property_t{1, 3}, MODULE_TYPE_MAIN_CONTROL, 0,
                          MODULE_TYPE_SERVER, 0, 7, data.empty() ? nullptr : data.data(), len);
}

// Takes a by value and appends to that copy, so the caller's vectors can be reused in later cases.
std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(Crc, KnownVectors)
{
    const uint8_t abc[] = {'a', 'b', 'c'};
    // The two INIT constants seed a fresh checksum; with length 0 the seed comes back unchanged,
    // as the next checks show.
    EXPECT_EQ(cal_crc_8(abc, 3, CRC8_INIT), 0xD7);
    EXPECT_EQ(cal_crc_16(abc, 3, CRC16_INIT), 0xB34D);
    EXPECT_EQ(cal_crc_8(abc, 0, CRC8_INIT), CRC8_INIT);
    EXPECT_EQ(cal_crc_16(abc, 0, CRC16_INIT), CRC16_INIT);
    EXPECT_EQ(cal_crc_16(nullptr, 3, CRC16_INIT), 0xFFFF);
    // CRC-8/MAXIM and CRC-16/KERMIT check values from init 0 over "123456789".
    const char *check = "123456789";
    // Starting from 0 instead of the frame seeds checks the polynomial and bit order against
    // published values, so a failure here points away from the INIT constants.
    EXPECT_EQ(cal_crc_8(reinterpret_cast<const uint8_t *>(check), 9, 0), 0xA1);
    EXPECT_EQ(cal_crc_16(reinterpret_cast<const uint8_t *>(check), 9, 0), 0x2189);
}

TEST(Crc, ShortAndNullBuffersNeverMatchOrWrite)
{
    // Two bytes are below the accepted minimum for both checksums, even though one data byte and a
    // CRC8 would fit. The 0x77 pattern shows that a refused append leaves the buffer alone.
    uint8_t two[2] = {0x77, 0x77};
    EXPECT_FALSE(crc8_frame_ok(two, 2));
    EXPECT_FALSE(crc16_frame_ok(two, 2));
    EXPECT_FALSE(crc8_frame_ok(nullptr, 10));
    EXPECT_FALSE(crc16_frame_ok(nullptr, 10));
    Append_CRC8_Check_Sum(two, 2);
    Append_CRC16_Check_Sum(two, 2);
    EXPECT_EQ(two[0], 0x77);
    EXPECT_EQ(two[1], 0x77);
    Append_CRC8_Check_Sum(nullptr, 10);
    Append_CRC16_Check_Sum(nullptr, 10);
}

TEST(Crc, AppendThenVerify)
{
    uint8_t buf[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // The size passed to both append functions includes the checksum itself: 14 puts the CRC8 at
    // index 13, and 20 puts the CRC16 at 18 and 19. The CRC8 must go in first because the CRC16
    // covers it; the other order would leave the CRC16 stale.
    Append_CRC8_Check_Sum(buf, 14);
    EXPECT_TRUE(crc8_frame_ok(buf, 14));
    Append_CRC16_Check_Sum(buf, 20);
    EXPECT_TRUE(crc16_frame_ok(buf, 20));
    buf[5] ^= 0x01;
    EXPECT_FALSE(crc16_frame_ok(buf, 20));
}

TEST(Frame, BuilderLayout)
{
    const uint8_t payload[3] = {0xAA, 0xBB, 0xCC};
    auto f = buildLongFrame(0x0204, robot_property_t{2, 7}, 0x01, 0x00, 0x80, 0x00, 0x1234, payload, 3);
    // 14 header bytes, 3 data bytes and 2 CRC16 bytes make 19.
    ASSERT_EQ(f.size(), 19u);
    EXPECT_EQ(f[0], 0x5A);
    // The length field counts data bytes only, without header or CRC16.
    EXPECT_EQ(le_get_u16(&f[1]), 3);
    EXPECT_EQ(le_get_u16(&f[3]), 0x1234);
    EXPECT_EQ(f[5], 2);
    EXPECT_EQ(f[6], 7);
    EXPECT_EQ(f[7], 0x01);
    EXPECT_EQ(f[9], 0x80);
    EXPECT_EQ(le_get_u16(&f[11]), 0x0204);
    EXPECT_TRUE(crc8_frame_ok(f.data(), 14));
    EXPECT_TRUE(crc16_frame_ok(f.data(), 19));
    EXPECT_EQ(f[14], 0xAA);
    const CommonHeader h = CommonHeader::read(f.data());
    EXPECT_EQ(h.cmd_id, 0x0204);
    EXPECT_EQ(h.robot.robot_id, 7);
    uint8_t back[14];
    h.write(back);
    // Comparing all 14 bytes shows that reading and writing a header round-trips, including the
    // CRC8 at index 13.
    EXPECT_EQ(std::memcmp(back, f.data(), 14), 0);

    // Null data with a non-zero length is allowed: four zero bytes are sent and the CRC16 covers
    // them, giving a frame of 20 bytes.
    auto zero = buildLongFrame(1, robot_property_t{}, 1, 0, 0x80, 0, 0, nullptr, 4);
    EXPECT_EQ(zero[14] | zero[15] | zero[16] | zero[17], 0);
    EXPECT_TRUE(crc16_frame_ok(zero.data(), 20));
}

class GoldenFrameTest : public ::testing::TestWithParam<GoldenFrame> {};

TEST_P(GoldenFrameTest, BuilderWritesTheseBytesAndTheReaderTakesThem)
{
    const GoldenFrame &g = GetParam();
    const uint8_t *data = g.data.empty() ? nullptr : g.data.data();
    const uint16_t n = static_cast<uint16_t>(g.data.size());
    EXPECT_EQ(buildLongFrame(g.cmd, g.robot, g.receiverType, g.receiverId, g.senderType, g.senderId, g.seq, data, n),
              g.bytes);

    std::vector<uint8_t> out(g.bytes.size() + 4, 0xEE);
    // A capacity one byte short must return 0 and leave all of out at 0xEE, so callers never see
    // part of a frame.
    EXPECT_EQ(writeLongFrame(out.data(), g.bytes.size() - 1, g.cmd, g.robot, g.receiverType, g.receiverId,
                             g.senderType, g.senderId, g.seq, data, n),
              0u);
    EXPECT_EQ(out, std::vector<uint8_t>(g.bytes.size() + 4, 0xEE)) << "a frame that does not fit is not written";
    // With four spare bytes the return value is the frame's length, not the capacity.
    EXPECT_EQ(writeLongFrame(out.data(), out.size(), g.cmd, g.robot, g.receiverType, g.receiverId, g.senderType,
                             g.senderId, g.seq, data, n),
              g.bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(g.bytes.size())), g.bytes);

    std::vector<uint8_t> dst(FRAME_MAX_SIZE, 0);
    int result = -1;
    EXPECT_EQ(unpackLongFrame(g.bytes.data(), static_cast<uint32_t>(g.bytes.size()), dst.data(), &result),
              g.bytes.size());
    EXPECT_EQ(result, UNPACK_OK);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + static_cast<long>(g.bytes.size())), g.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenFrameTest, ::testing::ValuesIn(goldenFrames()),
                         [](const ::testing::TestParamInfo<GoldenFrame> &i) { return std::string(i.param.name); });

struct UnpackCase {
    const char *name;
    std::vector<uint8_t> input;
    // Bytes the caller must remove from the front of its buffer: junk before the frame plus the
    // frame itself when one is consumed.
    uint32_t expectDrop;
    int expectResult;
    size_t frameOffset; // where the copied frame starts in input, when result is 1
    size_t frameLen;
};

class UnpackTest : public ::testing::TestWithParam<UnpackCase> {};

TEST_P(UnpackTest, DropsAndCopies)
{
    const UnpackCase &c = GetParam();
    std::vector<uint8_t> dst(FRAME_MAX_SIZE, 0xEE);
    int result = -1;
    const uint32_t drop = unpackLongFrame(c.input.data(), static_cast<uint32_t>(c.input.size()), dst.data(), &result);
    EXPECT_EQ(drop, c.expectDrop) << c.name;
    EXPECT_EQ(result, c.expectResult) << c.name;
    if (c.expectResult == UNPACK_OK) {
        EXPECT_EQ(std::memcmp(dst.data(), c.input.data() + c.frameOffset, c.frameLen), 0) << c.name;
    } else {
        // A copied frame would put 0x5A in the first byte, so a remaining 0xEE shows that none was
        // delivered, also when the CRC16 fails.
        EXPECT_EQ(dst[0], 0xEE) << c.name << ": destination must stay untouched";
    }
}

static std::vector<UnpackCase> unpackCases()
{
    std::vector<UnpackCase> cases;
    const std::vector<uint8_t> junk5 = {1, 2, 3, 4, 5};
    auto f20 = makeFrame(20);
    cases.push_back({"fifteen bytes", std::vector<uint8_t>(15, 0x11), 0, UNPACK_NONE, 0, 0});
    cases.push_back({"forty bytes of junk keep the last sixteen", std::vector<uint8_t>(40, 0x11), 24, UNPACK_NONE, 0, 0});
    cases.push_back({"exactly sixteen bytes of junk", std::vector<uint8_t>(16, 0x11), 0, UNPACK_NONE, 0, 0});
    cases.push_back({"frame after five junk bytes", concat(junk5, f20), 5 + 20 + 16, UNPACK_OK, 5, 36});
    auto flipped = concat(junk5, f20);
    // Index 22 is the fourth data byte, outside the header. The CRC8 still holds, so the length is
    // usable and the whole damaged frame is dropped: 5 + 36 = 41.
    flipped[5 + 14 + 3] ^= 0x04;
    cases.push_back({"one data bit flipped", flipped, 5 + 20 + 16, UNPACK_BAD_CRC, 0, 0});

    // A valid header claiming 3000 data bytes at position 7.
    std::vector<uint8_t> big(7, 0x33);
    auto hdr = makeFrame(0);
    le_put_u16(&hdr[1], 3000);
    // Changing the length invalidates the CRC8. Without a new one the header would not be
    // recognised and the length limit would go untested. The expected drop is 7 junk bytes plus
    // the 14-byte header, 21.
    Append_CRC8_Check_Sum(hdr.data(), 14);
    big.insert(big.end(), hdr.begin(), hdr.end());
    big.resize(big.size() + 40, 0);
    cases.push_back({"header claiming 3000 bytes", big, 21, UNPACK_NONE, 0, 0});

    // data_length 100 with only 50 bytes behind the header.
    std::vector<uint8_t> partial(3, 0x44);
    auto f100 = makeFrame(100);
    // The frame needs 116 bytes but only 64 are present. Nothing is dropped, not even the 3 junk
    // bytes, so a later call can see the complete frame.
    partial.insert(partial.end(), f100.begin(), f100.begin() + 14 + 50);
    cases.push_back({"incomplete frame keeps everything", partial, 0, UNPACK_NONE, 0, 0});

    // A 0x5A whose next 13 bytes do not match, then a real frame.
    std::vector<uint8_t> fake = {0x5A, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    cases.push_back({"false start byte is passed over", concat(fake, f20), 14 + 36, UNPACK_OK, 14, 36});

    auto f0 = makeFrame(0);
    cases.push_back({"empty frame is sixteen bytes", f0, 16, UNPACK_OK, 0, 16});
    auto fmax = makeFrame(2048);
    cases.push_back({"largest frame", fmax, 2064, UNPACK_OK, 0, 2064});
    auto toolong = makeFrame(0);
    le_put_u16(&toolong[1], 2049);
    Append_CRC8_Check_Sum(toolong.data(), 14);
    // The buffer holds more than the 2065 bytes such a frame would need, so the refusal comes from
    // the length limit and not from missing data. Only the header is dropped.
    toolong.resize(2065 + 16, 0);
    cases.push_back({"2049 data bytes are refused", toolong, 14, UNPACK_NONE, 0, 0});
    cases.push_back({"two frames: only the first is taken", concat(f20, f0), 36, UNPACK_OK, 0, 36});
    return cases;
}

// No name generator here: the case names contain spaces, which GoogleTest does not accept in test
// names, so they appear in the failure messages instead.
INSTANTIATE_TEST_SUITE_P(Cases, UnpackTest, ::testing::ValuesIn(unpackCases()));

TEST(Frame, EmptyInputLeavesResultUntouched)
{
    uint8_t dst[FRAME_MAX_SIZE];
    int result = 42;
    // With length 0 the call returns before setting result, so callers must initialise it
    // themselves, as the stream loop below does on each pass.
    EXPECT_EQ(unpackLongFrame(dst, 0, dst, &result), 0u);
    EXPECT_EQ(result, 42);
}

TEST(Frame, FinderNeedsRoomForAWholeEmptyFrame)
{
    auto f0 = makeFrame(0);
    std::vector<uint8_t> buf(10, 0x00);
    buf.insert(buf.end(), f0.begin(), f0.begin() + 15); // header complete, one CRC16 byte missing
    // A start position counts only if 16 bytes follow from it. Here 15 do, so the answer is -1
    // although the header is complete; one more byte makes it 10.
    EXPECT_EQ(findLongFrame(buf.data(), static_cast<uint32_t>(buf.size())), -1);
    buf.push_back(f0[15]);
    EXPECT_EQ(findLongFrame(buf.data(), static_cast<uint32_t>(buf.size())), 10);
}

TEST(Frame, StreamLoopRecoversEveryFrameFromNoise)
{
    // A caller that loops like the serial channel: drop what it is told, stop on result 0.
    std::vector<uint8_t> stream;
    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < 20; ++i) {
        // Each frame is preceded by a false start byte and a counter, so the finder has to reject
        // a 0x5A two bytes before the real one.
        stream.push_back(0x5A);
        stream.push_back(static_cast<uint8_t>(i));
        sent.push_back(makeFrame(static_cast<uint16_t>(i * 7), static_cast<uint16_t>(i), static_cast<uint8_t>(i)));
        stream.insert(stream.end(), sent.back().begin(), sent.back().end());
    }
    std::vector<std::vector<uint8_t>> got;
    std::vector<uint8_t> dst(FRAME_MAX_SIZE);
    while (stream.size() >= 16) {
        int result = 0;
        const uint32_t drop = unpackLongFrame(stream.data(), static_cast<uint32_t>(stream.size()), dst.data(), &result);
        // The drop is applied before result is examined, because UNPACK_NONE can also come with
        // bytes to discard.
        stream.erase(stream.begin(), stream.begin() + drop);
        if (result == UNPACK_OK)
            got.emplace_back(dst.begin(), dst.begin() + frameDataLength(dst.data()) + 16);
        if (result == UNPACK_NONE)
            break;
    }
    // Comparing the full lists checks order, count and content, from the empty frame up to 133
    // data bytes.
    EXPECT_EQ(got, sent);
}
