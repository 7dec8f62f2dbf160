// Self-update over the serial line: chunks written in order, repeats and
// gaps, enciphered chunks, and an END that installs only a complete, intact
// and correctly signed image, by copy and rename, keeping the old program.
#include "bridge_sandbox.h"
#include "encrypt_aes.h"
#include "platform.h"
#include "protocal.h"
#include "uart.h"
#include "wifimain.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Twelve trailing bytes carried by each command built here and expected back in its reply. They
// all differ, so a tail copied from the wrong offset is noticed.
const Bytes kTail = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB};
const std::string kOldProgram = "old program\n";

// Least significant byte first, whatever the host's byte order: 600 is 0x0258 and becomes 58 02 00
// 00.
Bytes le32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// Joins the parts in order. In the calls below a part written as {0} is one byte of value zero,
// not an empty part.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Computed in-process with OpenSSL, so the expected digest does not depend on the md5sum tool that
// the bridge runs.
Bytes md5(const Bytes &b)
{
    Bytes d(16);
    unsigned len = 0;
    EVP_Digest(b.data(), b.size(), d.data(), &len, EVP_md5(), nullptr);
    return d;
}

// The bytes may include zeros, so comparisons with file contents build their strings from iterator
// ranges and not from C strings.
Bytes randomBytes(size_t n)
{
    Bytes b(n);
    RAND_bytes(b.data(), static_cast<int>(n));
    return b;
}

// Calls the update handlers directly with built frames and reads their answers from the other end
// of the pseudo-terminal. The handlers keep their progress in the global gUpdateParam and in a
// file under box.updateDir, so SetUp clears both before each test.
struct UpdateTest : ::testing::Test {
    static Pty *pty;
    Sandbox &box = Sandbox::instance();
    Bytes program;  // what must end up installed
    Bytes image;    // program + signature, as sent

    static void SetUpTestSuite()
    {
        Sandbox::instance();
        // The parameterised suite derived from this fixture runs this function again; the line and
        // the key are then already set up and are kept.
        if (pty)
            return;
        pty = new Pty;
        setenv("LINKRELAY_TTY", pty->slavePath.c_str(), 1);
        Sandbox::instance().assertSafe();
        testing::internal::CaptureStdout();
        ASSERT_EQ(open_uart(APP_CLIENT), 0);
        ASSERT_EQ(ENCRYPT_Init(), 0);
        testing::internal::GetCapturedStdout();
    }
    void SetUp() override
    {
        box.assertSafe();
        // Drops an update left half done by the test before. The variables below are set again for
        // the same reason: some tests point them elsewhere and rely on this to undo it.
        update_reset();
        setenv("LINKRELAY_SBIN", box.sbin.c_str(), 1);
        setenv("LINKRELAY_PUBKEY", box.pubKey.c_str(), 1);
        unsetenv("FAKE_MD5SUM_SILENT");
        system(("rm -rf '" + box.sbin + "' '" + box.updateDir + "'").c_str());
        mkdir(box.sbin.c_str(), 0755);
        box.writeFile(box.sbin + "/linkrelay", kOldProgram, 0755);
        box.clearTools();
        // Takes late bytes of an earlier test off the line, waiting 10 ms; otherwise they would be
        // read as the first reply of this one.
        pty->readBytes(1 << 20, 10);
        pty->pending.clear();
        // 536 bytes of program and 64 of signature make an image of 600 bytes: two full chunks and
        // one of 88.
        makeImage(536);
    }
    // The signature covers the program alone and is appended to it. A test that wants a bad image
    // changes image afterwards and leaves program as the expected result.
    void makeImage(size_t programSize)
    {
        program = randomBytes(programSize);
        const Bytes sig = box.sign(program);
        image = cat({program, sig});
    }
    // Runs the handler to its end and returns what it printed. Its answer frames are not in that
    // text; they wait on the pseudo-terminal until frames() or noFrame() reads them.
    std::string send(void (*handler)(const uint8_t *, uint16_t), const Bytes &frame)
    {
        testing::internal::CaptureStdout();
        handler(frame.data(), static_cast<uint16_t>(frame.size()));
        return testing::internal::GetCapturedStdout();
    }
    // The data part is 4 + 4 + 12 = 20 bytes: image size, encryption flag and tail. The size
    // counts the signature but no filler.
    Bytes startFrame(uint32_t size, uint32_t encrypted) const
    {
        return makeFrame(0x0081, 1, 3, 8, 0, cat({le32(size), le32(encrypted), kTail}));
    }
    Bytes dataFrame(uint32_t index, const Bytes &chunk) const
    {
        Bytes c = chunk;
        // A short last chunk is filled up with 0xEE, so the data part is always 4 + 256 + 12 = 272
        // bytes. The filler is not zero, which makes it visible in the file if it is written by
        // mistake.
        c.resize(256, 0xEE);
        return makeFrame(0x0082, 1, 3, 8, 0, cat({le32(index), c, kTail}));
    }
    Bytes chunkOf(const Bytes &img, uint32_t index) const
    {
        // Both ends are limited to the image size. For 600 bytes, index 2 gives 512 to 600, which
        // is 88 bytes, and index 3 gives an empty chunk instead of reading past the end.
        const size_t from = std::min<size_t>(img.size(), 256u * index);
        const size_t to = std::min<size_t>(img.size(), from + 256);
        return Bytes(img.begin() + static_cast<long>(from), img.begin() + static_cast<long>(to));
    }
    // The data part is 1 + 16 + 12 = 29 bytes: a zero byte, the MD5 digest and the tail.
    Bytes endFrame(const Bytes &digest) const
    {
        return makeFrame(0x0083, 1, 3, 8, 0, cat({{0}, digest, kTail}));
    }
    // Fewer than n frames may come back when the time runs out, so callers check the count before
    // they index the result.
    std::vector<Bytes> frames(size_t n) { return pty->readFrames(n, 2000); }
    // No frame: one the bridge writes to the line behind the handler is the
    // next thing on it.
    bool noFrame()
    {
        // The handler has already returned, so anything it sent lies ahead of this marker. A
        // missing frame is thus proved by order, without sitting out a timeout.
        const Bytes marker = makeFrame(0x0F0F, 1, 3, 1, 0, {0x4D}, 8, 0);
        write_uart(marker.data(), static_cast<int>(marker.size()));
        return pty->nextBytesAre(marker, 2000);
    }
    // START, then every chunk, checking each reply and progress frame.
    void sendAll(const Bytes &img, bool encrypted = false)
    {
        // A failed ASSERT in this helper ends the helper only; the calling test goes on and fails
        // again at its later checks.
        send(UpdateFirmwareStartCmdHandler, startFrame(static_cast<uint32_t>(img.size()), encrypted ? 1 : 0));
        auto r = frames(1);
        ASSERT_EQ(r.size(), 1u);
        ASSERT_EQ(frameData(r[0]), cat({{0}, kTail}));
        // Rounds up: 600 bytes give 855 / 256 = 3 chunks, while exactly 512 bytes give 2 and no
        // empty third one.
        const uint32_t chunks = static_cast<uint32_t>((img.size() + 255) / 256);
        for (uint32_t i = 0; i < chunks; ++i) {
            Bytes chunk = chunkOf(img, i);
            if (encrypted) {
                // The block cipher works on the whole 256-byte chunk, so a short last chunk is
                // filled with zeros before it is enciphered, not after.
                chunk.resize(256, 0);
                chunk = box.encipherChunk(chunk.data());
            }
            send(UpdateFirmwareDataCmdHander, dataFrame(i, chunk));
            auto f = frames(2);
            ASSERT_EQ(f.size(), 2u);
            ASSERT_EQ(frameData(f[0]), cat({{0}, le32(i), kTail}));
            ASSERT_EQ(frameCmd(f[1]), 0x1502);
        }
    }
    // Expects the END reply first and the final progress frame second. The tests pair result 0
    // with progress 0xFF for an installed image, and 3 with 0xFE for a refused one. In both cases
    // reboot must be the last tool run.
    void expectEnd(uint8_t result, uint8_t progress)
    {
        auto f = frames(2);
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(frameCmd(f[0]), 0x0083);
        EXPECT_EQ(f[0][5], 1);
        EXPECT_EQ(f[0][6], 3);
        EXPECT_EQ(f[0][7], 1); // back to the sender
        EXPECT_EQ(frameData(f[0]), cat({{result}, kTail}));
        EXPECT_EQ(frameCmd(f[1]), 0x1502);
        EXPECT_EQ(f[1][5], 1);
        EXPECT_EQ(f[1][7], 0xFF);
        EXPECT_EQ(f[1][8], 0xFF);
        EXPECT_EQ(frameData(f[1]), Bytes{progress});
        const Lines tools = box.tools();
        EXPECT_FALSE(tools.empty());
        // back() on an empty list is undefined, so the check above reports that case and this one
        // is skipped.
        if (!tools.empty())
            EXPECT_EQ(tools.back(), "reboot");
    }
    // Besides the unchanged program, no temporary .linkrelay.new may be left behind.
    void expectOldProgramInPlace()
    {
        EXPECT_EQ(box.readFile(box.sbin + "/linkrelay"), kOldProgram);
        EXPECT_NE(access((box.sbin + "/.linkrelay.new").c_str(), F_OK), 0);
    }
    // The installed file must be the program without its 64 signature bytes, with the old program
    // kept as the backup. The mask 07777 also catches stray set-user-ID, set-group-ID and sticky
    // bits.
    void expectInstalled()
    {
        const std::string installed = box.readFile(box.sbin + "/linkrelay");
        EXPECT_EQ(installed, std::string(program.begin(), program.end()));
        EXPECT_EQ(box.readFile(box.sbin + "/linkrelay_backup"), kOldProgram);
        struct stat st;
        ASSERT_EQ(stat((box.sbin + "/linkrelay").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
    }
};
Pty *UpdateTest::pty = nullptr;

TEST_F(UpdateTest, ChunksOf600BytesReportProgressAndInstall)
{
    ASSERT_EQ(image.size(), 600u);
    send(UpdateFirmwareStartCmdHandler, startFrame(600, 0));
    ASSERT_EQ(frames(1).size(), 1u);
    // Whole percent, rounded down: 25600 / 600 = 42, 51200 / 600 = 85 and 60000 / 600 = 100. The
    // last chunk counts with its 88 image bytes, not with 256.
    const uint8_t progress[] = {42, 85, 100};
    for (uint32_t i = 0; i < 3; ++i) {
        send(UpdateFirmwareDataCmdHander, dataFrame(i, chunkOf(image, i)));
        auto f = frames(2);
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(frameData(f[0]), cat({{0}, le32(i), kTail}));
        EXPECT_EQ(frameData(f[1]), Bytes{progress[i]});
    }
    EXPECT_EQ(gUpdateParam.written, 600u);
    const std::string received = box.readFile(lr_update_file_path());
    EXPECT_EQ(received, std::string(image.begin(), image.end())); // filler of the last chunk not written

    const std::string out = send(UpdateFirmwareEndCmdHandler, endFrame(md5(image)));
    expectEnd(0, 0xFF);
    expectInstalled();
    Lines tools = box.tools();
    // md5sum and awk may log in either order, so the lines are sorted before they are compared;
    // expectEnd has already checked that reboot came last.
    std::sort(tools.begin(), tools.end());
    EXPECT_EQ(tools, (Lines{"awk {print $1}", "md5sum " + lr_update_file_path(), "reboot"}));
    struct stat st;
    ASSERT_EQ(stat(box.updateDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(UpdateTest, EncipheredChunksAreDecipheredBeforeWriting)
{
    // The image is 1000 + 64 = 1064 bytes, sent as five chunks. The last one holds 40 image bytes
    // and 216 zeros, which must be cut off after deciphering or the digest would not match.
    makeImage(1000);
    sendAll(image, true);
    send(UpdateFirmwareEndCmdHandler, endFrame(md5(image)));
    expectEnd(0, 0xFF);
    expectInstalled();
}

TEST_F(UpdateTest, RepeatedChunkGetsASingleZeroAndWritesNothing)
{
    send(UpdateFirmwareStartCmdHandler, startFrame(600, 0));
    frames(1);
    send(UpdateFirmwareDataCmdHander, dataFrame(0, chunkOf(image, 0)));
    send(UpdateFirmwareDataCmdHander, dataFrame(1, chunkOf(image, 1)));
    // Each accepted chunk gives two frames, a reply and a progress report.
    ASSERT_EQ(frames(4).size(), 4u);
    // The repeat carries other bytes than the first chunk 1, so writing it again would change the
    // file and be seen below.
    send(UpdateFirmwareDataCmdHander, dataFrame(1, Bytes(256, 0x99)));
    auto f = frames(1);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_TRUE(noFrame()); // no progress frame
    EXPECT_EQ(frameData(f[0]), Bytes{0});
    EXPECT_EQ(gUpdateParam.written, 512u);
    EXPECT_EQ(box.readFile(lr_update_file_path()), std::string(image.begin(), image.begin() + 512));
}

TEST_F(UpdateTest, ChunkOutOfOrderIsIgnored)
{
    send(UpdateFirmwareStartCmdHandler, startFrame(600, 0));
    frames(1);
    send(UpdateFirmwareDataCmdHander, dataFrame(0, chunkOf(image, 0)));
    send(UpdateFirmwareDataCmdHander, dataFrame(1, chunkOf(image, 1)));
    frames(4);
    // Index 3 follows index 1, so it is neither the next chunk nor a repeat of the last. It gets
    // no answer, and the update must still accept chunk 2 afterwards.
    send(UpdateFirmwareDataCmdHander, dataFrame(3, chunkOf(image, 2)));
    EXPECT_TRUE(noFrame());
    EXPECT_EQ(gUpdateParam.lastIndex, 1);
    send(UpdateFirmwareDataCmdHander, dataFrame(2, chunkOf(image, 2)));
    auto f = frames(2);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(frameData(f[1]), Bytes{100});
}

TEST_F(UpdateTest, ChunkWithoutAnUpdateGetsResultFourAndWritesNothing)
{
    // No START came, so the reply carries result 4 with the index and the tail, and no update file
    // may appear.
    send(UpdateFirmwareDataCmdHander, dataFrame(0, chunkOf(image, 0)));
    auto f = frames(1);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_TRUE(noFrame()); // no progress frame
    EXPECT_EQ(frameData(f[0]), cat({{4}, le32(0), kTail}));
    EXPECT_NE(access(lr_update_file_path().c_str(), F_OK), 0);
}

TEST_F(UpdateTest, SecondStartBeginsAgain)
{
    send(UpdateFirmwareStartCmdHandler, startFrame(600, 0));
    send(UpdateFirmwareDataCmdHander, dataFrame(0, chunkOf(image, 0)));
    send(UpdateFirmwareStartCmdHandler, startFrame(600, 0));
    // Two START replies and the reply and progress frame of the one chunk make four frames.
    frames(4);
    EXPECT_EQ(box.readFile(lr_update_file_path()), "");
    // The new START has forgotten chunk 0, so index 1 is now a gap and is ignored until chunk 0
    // comes again.
    send(UpdateFirmwareDataCmdHander, dataFrame(1, chunkOf(image, 1)));
    EXPECT_TRUE(noFrame());
    send(UpdateFirmwareDataCmdHander, dataFrame(0, chunkOf(image, 0)));
    EXPECT_EQ(frames(2).size(), 2u);
}

TEST_F(UpdateTest, WrongDigestInstallsNothing)
{
    sendAll(image);
    Bytes digest = md5(image);
    // A single wrong bit in an otherwise correct digest has to be enough for a refusal.
    digest[5] ^= 1;
    const std::string out = send(UpdateFirmwareEndCmdHandler, endFrame(digest));
    EXPECT_NE(out.find("\nupdate firmware md5 check failed!"), std::string::npos);
    expectEnd(3, 0xFE);
    expectOldProgramInPlace();
}

TEST_F(UpdateTest, SilentDigestToolInstallsNothing)
{
    sendAll(image);
    // The digest tool now prints nothing. An empty answer must count as a failure, not as a match.
    setenv("FAKE_MD5SUM_SILENT", "1", 1);
    const std::string out = send(UpdateFirmwareEndCmdHandler, endFrame(md5(image)));
    unsetenv("FAKE_MD5SUM_SILENT");
    EXPECT_NE(out.find("md5 operation faield.3"), std::string::npos);
    expectEnd(3, 0xFE);
    expectOldProgramInPlace();
}

TEST_F(UpdateTest, BadSignatureInstallsNothing)
{
    // Byte 10 lies in the program part. As the digest fits the changed image, only the signature
    // check can refuse it.
    image[10] ^= 0x40; // tampered after signing; the digest is of the tampered image
    sendAll(image);
    const std::string out = send(UpdateFirmwareEndCmdHandler, endFrame(md5(image)));
    EXPECT_NE(out.find("signature check failed"), std::string::npos);
    expectEnd(3, 0xFE);
    expectOldProgramInPlace();
}

TEST_F(UpdateTest, ImageSignedByAnotherKeyInstallsNothing)
{
    EVP_PKEY *other = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    Bytes sig(64);
    // In and out value: the room in sig on entry, the length of the signature on return.
    size_t len = 64;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // No digest type is named because Ed25519 does its own hashing and signs the message in one
    // call.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, other);
    EVP_DigestSign(ctx, sig.data(), &len, program.data(), program.size());
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(other);
    image = cat({program, sig});
    sendAll(image);
    send(UpdateFirmwareEndCmdHandler, endFrame(md5(image)));
    expectEnd(3, 0xFE);
    expectOldProgramInPlace();
}

TEST_F(UpdateTest, WithoutAPublicKeyNothingIsInstalled)
{
    // The image itself is correct. A key that cannot be read must lead to a refusal and not to
    // skipping the signature check.
    setenv("LINKRELAY_PUBKEY", (box.root + "/no-such-key.pem").c_str(), 1);
    sendAll(image);
    send(UpdateFirmwareEndCmdHandler, endFrame(md5(image)));
    expectEnd(3, 0xFE);
    expectOldProgramInPlace();
}

TEST_F(UpdateTest, EndWithoutStartInstallsNothing)
{
    const std::string out = send(UpdateFirmwareEndCmdHandler, endFrame(md5(image)));
    EXPECT_NE(out.find("update incomplete"), std::string::npos);
    expectEnd(3, 0xFE);
    expectOldProgramInPlace();
    const Lines tools = box.tools();
    // Without a START the update is refused before any digest is worked out, so md5sum must not
    // have been run on the update file.
    EXPECT_EQ(std::count(tools.begin(), tools.end(), "md5sum " + lr_update_file_path()), 0);
}

// An empty image: its progress is complete (no division by zero), and with no
// room for a signature nothing is installed.
TEST_F(UpdateTest, EmptyImageReportsFullProgressAndInstallsNothing)
{
    send(UpdateFirmwareStartCmdHandler, startFrame(0, 0));
    auto f = frames(1);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(frameData(f[0]), cat({{0}, kTail}));
    // The frame carries 256 real bytes, but the announced size is 0: the chunk is accepted and
    // none of it is written.
    send(UpdateFirmwareDataCmdHander, dataFrame(0, chunkOf(image, 0)));
    f = frames(2);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(frameData(f[0]), cat({{0}, le32(0), kTail}));
    EXPECT_EQ(frameCmd(f[1]), 0x1502);
    EXPECT_EQ(frameData(f[1]), Bytes{100});
    EXPECT_EQ(box.readFile(lr_update_file_path()), "");
    // The digest of no bytes is correct here, so the refusal does not come from a wrong digest.
    send(UpdateFirmwareEndCmdHandler, endFrame(md5(Bytes{})));
    expectEnd(3, 0xFE);
    expectOldProgramInPlace();
}

TEST_F(UpdateTest, EndBeforeTheLastChunkInstallsNothing)
{
    send(UpdateFirmwareStartCmdHandler, startFrame(600, 0));
    send(UpdateFirmwareDataCmdHander, dataFrame(0, chunkOf(image, 0)));
    frames(3);
    // The digest matches the 256 bytes that did arrive, so what is wrong is that 344 of the
    // announced 600 are missing.
    send(UpdateFirmwareEndCmdHandler, endFrame(md5(Bytes(image.begin(), image.begin() + 256))));
    expectEnd(3, 0xFE);
    expectOldProgramInPlace();
}

// A chunk the file system refuses is not counted: the same chunk can be sent
// again, and the update still completes.
TEST_F(UpdateTest, ShortWriteIsReportedAndTheChunkCanBeSentAgain)
{
    send(UpdateFirmwareStartCmdHandler, startFrame(600, 0));
    send(UpdateFirmwareDataCmdHander, dataFrame(0, chunkOf(image, 0)));
    frames(3);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. When it
    // is ignored, the write fails with an error that the handler can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so the old value can be set again without privileges. Chunk
    // 0 takes 256 bytes, and 300 - 256 leaves the 44.
    small.rlim_cur = 300; // room for 44 bytes of chunk 1
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    send(UpdateFirmwareDataCmdHander, dataFrame(1, chunkOf(image, 1)));
    setrlimit(RLIMIT_FSIZE, &old);
    auto f = frames(2);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(frameData(f[0]), cat({{4}, le32(1), kTail}));
    EXPECT_EQ(frameData(f[1]), Bytes{42}); // what was really kept
    EXPECT_EQ(gUpdateParam.lastIndex, 0);
    // The 44 bytes that did fit are cut off again, so the chunk sent anew starts at offset 256 as
    // it should.
    EXPECT_EQ(box.readFile(lr_update_file_path()).size(), 256u);

    send(UpdateFirmwareDataCmdHander, dataFrame(1, chunkOf(image, 1)));
    send(UpdateFirmwareDataCmdHander, dataFrame(2, chunkOf(image, 2)));
    f = frames(4);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(frameData(f[0])[0], 0);
    EXPECT_EQ(frameData(f[3]), Bytes{100});
    send(UpdateFirmwareEndCmdHandler, endFrame(md5(image)));
    expectEnd(0, 0xFF);
    expectInstalled();
}

TEST_F(UpdateTest, InstallFailureLeavesTheProgramUntouched)
{
    // A directory where the backup must go: the backup cannot be renamed into place.
    mkdir((box.sbin + "/linkrelay_backup").c_str(), 0755);
    // With a file inside, the directory cannot be taken away by a plain rmdir either.
    box.writeFile(box.sbin + "/linkrelay_backup/keep", "x");
    sendAll(image);
    const std::string out = send(UpdateFirmwareEndCmdHandler, endFrame(md5(image)));
    EXPECT_NE(out.find("install failed"), std::string::npos);
    expectEnd(3, 0xFE);
    expectOldProgramInPlace();
    // The temporary copy of the backup has to be removed when the install fails.
    EXPECT_NE(access((box.sbin + "/.linkrelay_backup.new").c_str(), F_OK), 0);
}

TEST_F(UpdateTest, InstallIntoAMissingDirectoryFails)
{
    // The install target does not exist, while the check below looks at the usual directory, which
    // must stay as it was.
    setenv("LINKRELAY_SBIN", (box.root + "/no-sbin").c_str(), 1);
    sendAll(image);
    send(UpdateFirmwareEndCmdHandler, endFrame(md5(image)));
    expectEnd(3, 0xFE);
    expectOldProgramInPlace();
}

TEST_F(UpdateTest, FirstInstallNeedsNoBackup)
{
    // With no old program there is nothing to keep, so the install must succeed and create no
    // backup. expectInstalled() would ask for one, which is why the result is checked by hand.
    unlink((box.sbin + "/linkrelay").c_str());
    sendAll(image);
    send(UpdateFirmwareEndCmdHandler, endFrame(md5(image)));
    expectEnd(0, 0xFF);
    EXPECT_EQ(box.readFile(box.sbin + "/linkrelay"), std::string(program.begin(), program.end()));
    EXPECT_NE(access((box.sbin + "/linkrelay_backup").c_str(), F_OK), 0);
}

TEST_F(UpdateTest, UpdateDirectoryThatIsASymlinkIsRefused)
{
    // The target is a real directory with mode 0700, so the link itself is the reason for the
    // refusal. No file may be created through it.
    mkdir((box.root + "/elsewhere").c_str(), 0700);
    ASSERT_EQ(symlink((box.root + "/elsewhere").c_str(), box.updateDir.c_str()), 0);
    send(UpdateFirmwareStartCmdHandler, startFrame(600, 0));
    auto f = frames(1);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(frameData(f[0]), cat({{4}, kTail}));
    EXPECT_NE(access((box.root + "/elsewhere/linkrelay").c_str(), F_OK), 0);
    unlink(box.updateDir.c_str());
}

TEST_F(UpdateTest, OpenUpdateDirectoryIsMadePrivate)
{
    mkdir(box.updateDir.c_str(), 0777);
    // The umask takes bits away from the mode given to mkdir, so chmod is needed to get a
    // directory that is really open to all.
    chmod(box.updateDir.c_str(), 0777);
    send(UpdateFirmwareStartCmdHandler, startFrame(600, 0));
    // at(0) throws when no reply came, and GoogleTest reports that as a failure of the test.
    EXPECT_EQ(frameData(frames(1).at(0))[0], 0);
    struct stat st;
    ASSERT_EQ(stat(box.updateDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(UpdateTest, TooLargeImageIsRefusedAtStart)
{
    // One byte over the limit is refused with result 4. The chunk sent next gets 4 as well, since
    // the refused START has not begun an update.
    send(UpdateFirmwareStartCmdHandler, startFrame(UPDATE_MAX_SIZE + 1, 0));
    EXPECT_EQ(frameData(frames(1).at(0))[0], 4);
    send(UpdateFirmwareDataCmdHander, dataFrame(0, chunkOf(image, 0)));
    EXPECT_EQ(frameData(frames(1).at(0))[0], 4);
}

TEST_F(UpdateTest, EncipheredImageWithoutAKeyIsRefused)
{
    setenv("LINKRELAY_KEYFILE", (box.root + "/no-key").c_str(), 1);
    testing::internal::CaptureStdout();
    // The key file is read by ENCRYPT_Init, so changing the variable has no effect until it is
    // called again.
    ENCRYPT_Init();
    testing::internal::GetCapturedStdout();
    send(UpdateFirmwareStartCmdHandler, startFrame(600, 1));
    EXPECT_EQ(frameData(frames(1).at(0))[0], 4);
    // Loads the real key again. SetUp does not do this, so later enciphered tests depend on it,
    // and the same START is now accepted.
    setenv("LINKRELAY_KEYFILE", box.keyFile.c_str(), 1);
    testing::internal::CaptureStdout();
    ENCRYPT_Init();
    testing::internal::GetCapturedStdout();
    send(UpdateFirmwareStartCmdHandler, startFrame(600, 1));
    EXPECT_EQ(frameData(frames(1).at(0))[0], 0);
}

// The organiser's recipe: a key pair and a signature made with the openssl
// command line are what the bridge accepts.
TEST_F(UpdateTest, OpensslCommandLineSignatureIsAccepted)
{
    if (system("command -v openssl > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no openssl command";
    const std::string dir = box.root + "/organiser";
    system(("rm -rf '" + dir + "'").c_str());
    mkdir(dir.c_str(), 0700);
    box.writeFile(dir + "/linkrelay", std::string(program.begin(), program.end()));
    // The steps are joined with &&, so a status of 0 means that all of them worked. With -rawin
    // the file itself is signed, not a digest of it.
    const std::string script =
        "cd '" + dir + "' && "
        "openssl genpkey -algorithm ed25519 -out update_signing.pem 2>/dev/null && "
        "openssl pkey -in update_signing.pem -pubout -out update_pub.pem && "
        "openssl pkeyutl -sign -rawin -inkey update_signing.pem -in linkrelay -out linkrelay.sig && "
        "cat linkrelay linkrelay.sig > linkrelay.signed";
    ASSERT_EQ(system(script.c_str()), 0);
    const std::string signedImage = box.readFile(dir + "/linkrelay.signed");
    image.assign(signedImage.begin(), signedImage.end());
    // The signature file holds the 64 raw bytes and nothing around them.
    ASSERT_EQ(image.size(), program.size() + 64);
    setenv("LINKRELAY_PUBKEY", (dir + "/update_pub.pem").c_str(), 1);
    sendAll(image);
    send(UpdateFirmwareEndCmdHandler, endFrame(md5(image)));
    expectEnd(0, 0xFF);
    expectInstalled();
}

// The organiser's recipe for an enciphered image: every 256-byte piece of the
// signed image, zero-filled, enciphered on its own from the same vector.
TEST_F(UpdateTest, OpensslCommandLineEncipheredImageIsAccepted)
{
    if (system("command -v openssl > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no openssl command";
    makeImage(700);
    const std::string dir = box.root + "/organiser-enc";
    // The script appends to linkrelay.enc, so a directory left from an earlier run would spoil the
    // result.
    system(("rm -rf '" + dir + "'").c_str());
    mkdir(dir.c_str(), 0700);
    box.writeFile(dir + "/linkrelay.signed", std::string(image.begin(), image.end()));
    // The five-digit suffixes make the shell pattern list the pieces in order. The image has 764
    // bytes, so truncate adds 4 zeros to the last piece. Without -nopad each piece would grow by a
    // padding block of 16 bytes.
    const std::string script =
        "cd '" + dir + "' && split -b 256 -d -a 5 linkrelay.signed chunk. && "
        "for c in chunk.*; do truncate -s 256 \"$c\" && "
        "openssl enc -aes-128-cbc -nopad -K " + hexOf(box.key, 16) + " -iv " + hexOf(box.iv, 16) +
        " -in \"$c\" >> linkrelay.enc || exit 1; done";
    ASSERT_EQ(system(script.c_str()), 0);
    const std::string enc = box.readFile(dir + "/linkrelay.enc");
    ASSERT_EQ(enc.size(), 768u);
    // START announces the 764 bytes of the image, not the 768 of the enciphered file; that is how
    // the 4 filler bytes are known and dropped.
    send(UpdateFirmwareStartCmdHandler, startFrame(static_cast<uint32_t>(image.size()), 1));
    ASSERT_EQ(frames(1).size(), 1u);
    for (uint32_t i = 0; i < 3; ++i) {
        send(UpdateFirmwareDataCmdHander, dataFrame(i, Bytes(enc.begin() + 256 * i, enc.begin() + 256 * (i + 1))));
        ASSERT_EQ(frames(2).size(), 2u);
    }
    send(UpdateFirmwareEndCmdHandler, endFrame(md5(image)));
    expectEnd(0, 0xFF);
    expectInstalled();
}

// One handler with its command number and a data length that is one byte too short for it.
struct ShortCase {
    const char *name;
    void (*handler)(const uint8_t *, uint16_t);
    uint16_t cmd;
    size_t dataBytes;
};
class UpdateShortFrame : public UpdateTest, public ::testing::WithParamInterface<ShortCase> {};
TEST_P(UpdateShortFrame, GetsNoAction)
{
    // An update is under way, so a short frame is turned away for its length and not because no
    // START came.
    send(UpdateFirmwareStartCmdHandler, startFrame(600, 0));
    frames(1);
    box.clearTools();
    send(GetParam().handler, makeFrame(GetParam().cmd, 1, 3, 8, 0, Bytes(GetParam().dataBytes, 0)));
    EXPECT_TRUE(noFrame());
    EXPECT_TRUE(box.tools().empty());
    // -1 means that no chunk has been accepted since START.
    EXPECT_EQ(gUpdateParam.lastIndex, -1);
}
// One byte less than the full data parts of 20, 272 and 29 bytes.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateShortFrame,
                         ::testing::Values(ShortCase{"start", UpdateFirmwareStartCmdHandler, 0x0081, 19},
                                           ShortCase{"data", UpdateFirmwareDataCmdHander, 0x0082, 271},
                                           ShortCase{"end", UpdateFirmwareEndCmdHandler, 0x0083, 28}),
                         [](const ::testing::TestParamInfo<ShortCase> &i) { return std::string(i.param.name); });

// Bytes written, announced size and the percentage expected from them.
struct ProgressCase {
    uint32_t written, size;
    uint8_t expected;
};
class UpdateProgress : public ::testing::TestWithParam<ProgressCase> {};
TEST_P(UpdateProgress, NeverDividesByZeroOrOverflows)
{
    EXPECT_EQ(update_progress(GetParam().written, GetParam().size), GetParam().expected);
}
// A size of 0 counts as complete. 50000000 * 100 does not fit in 32 bits, so the product needs a
// wider type to give 50. The last case is one byte short of the largest size and must round down
// to 99, not up to 100.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateProgress,
                         ::testing::Values(ProgressCase{0, 0, 100}, ProgressCase{0, 600, 0},
                                           ProgressCase{256, 600, 42}, ProgressCase{512, 600, 85},
                                           ProgressCase{600, 600, 100}, ProgressCase{50000000, 100000000, 50},
                                           ProgressCase{0xFFFFFFFEu, 0xFFFFFFFFu, 99}));

} // namespace
