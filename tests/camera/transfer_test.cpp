// The block-transfer rules of the picture downloads (11, 24, 25, 51), the frame-cycle
// notice, the camera-parameter uploads (9, 10), the background save (8) and reply 28,
// driven through the reply table with a socketless connection.
#include <gtest/gtest.h>

#include <functional>

#include "FakeLink.h"
#include "livepage/ProcessCtrl.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

// Little-endian 32-bit words, written out by hand as the record tables lay them down.
Bytes words(std::initializer_list<int32_t> ws) {
  // The cast to uint32_t comes before the shift so that negative words work too: words({-5}) gives
  // FB FF FF FF, and words({160}) gives A0 00 00 00.
  Bytes b;
  for (int32_t w : ws)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * i)));
  return b;
}

// ImageInfo: total, two unused words, w, h, line 1 y, line 2 y.
Bytes imageInfo(int32_t total, int32_t w, int32_t h, int32_t y1 = 10, int32_t y2 = 20) {
  // Seven words make 28 bytes. That length matters for code 11, where block 0 is taken as a head
  // by its length, so the rows that want a block 0 that is not a head send 5 bytes instead.
  return words({total, 0, 0, w, h, y1, y2});
}

// OverlayHeader of `size` bytes: n at 0, total at 12, line ys at 16 and 20.
Bytes overlayHead(int32_t n, int32_t total, size_t size = 904) {
  // Starts from zeros, so the bytes after the six head words are 0. The size can be set to build a
  // head one byte short (903), and the copy below is bounded by it so that a size under 24 would
  // not write past the end.
  Bytes b(size, 0);
  Bytes head = words({n, 0, 0, total, 3, 5});
  std::copy(head.begin(), head.begin() + std::min<size_t>(size, head.size()), b.begin());
  return b;
}

// Byte i is seed + 7 * i modulo 256, so data(3) is 1, 8, 15. The pattern repeats after 256 bytes
// and 1428 is no multiple of that: with seed 9, upload block 1 starts with 9 and block 2 with 21,
// so a block cut from the wrong place does not compare equal.
Bytes data(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// One reply as the device would send it. Channels count from 0, and the field is signed so that a
// row can also send -1. Block 0 carries the head and the data blocks count from 1.
struct In {
  uint32_t code;
  int16_t channel;
  int16_t block;
  Bytes payload;
};

// One row of the table: the replies fed in, the packets that must go out for them, and how many
// pictures of each sort the page must have received.
struct Case {
  const char* name;
  // Fed in this order on one connection, so each reply meets the state left by those before it.
  std::vector<In> replies;
  // Compared as a whole sequence: a missing packet, an extra one or two in the wrong order fail
  // the row.
  std::vector<Sent> expected;
  // What reached the page: channel pictures, first aux images, second aux images, overlay frames.
  int pictures, aux1, aux2, overlays;
  // Runs after the 4 x 2 size is set and before the first reply, so it may override either. It
  // stands last with a default so that rows without special state can leave it out.
  std::function<void(Connection&)> before = nullptr;
};

// Every case starts from a connection whose latest ImageInfo says 4 x 2 (8 samples).
void withSize4x2(Connection& c) {
  // The 8 samples are what the auxiliary heads are measured against: words({8}) matches and the
  // picture is shown, while words({6}) is acknowledged but ends without an end packet or a
  // picture.
  c.camera.imageInfo.w = 4;
  c.camera.imageInfo.h = 2;
}

// Built on the first call, so the suite's range and the test bodies see the same complete table
// whichever of them asks first. A row that refuses a head also sends its data block, to show that
// nothing was left waiting for it.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"aux image in one block: end carries block 1, then the second image is asked for",
       {{CMD_AUX_PICTURE_1, 0, 0, words({8})}, {CMD_AUX_PICTURE_1, 0, 1, data(8)}},
       {ack(CMD_AUX_PICTURE_1, 0, 0), endOf(CMD_AUX_PICTURE_1, 0, 1), request(CMD_AUX_PICTURE_2, 0)},
       0,
       1,
       0,
       0},
      {"aux image in two blocks on channel 2",
       {{CMD_AUX_PICTURE_1, 1, 0, words({8})}, {CMD_AUX_PICTURE_1, 1, 1, data(5)}, {CMD_AUX_PICTURE_1, 1, 2, data(3)}},
       {ack(CMD_AUX_PICTURE_1, 1, 0), ack(CMD_AUX_PICTURE_1, 1, 1), endOf(CMD_AUX_PICTURE_1, 1, 2),
        request(CMD_AUX_PICTURE_2, 1)},
       0,
       1,
       0,
       0},
      {"block 2 right after the head is dropped; block 1 is still awaited",
       {{CMD_AUX_PICTURE_2, 0, 0, words({8})}, {CMD_AUX_PICTURE_2, 0, 2, data(8)}, {CMD_AUX_PICTURE_2, 0, 1, data(8)}},
       {ack(CMD_AUX_PICTURE_2, 0, 0), endOf(CMD_AUX_PICTURE_2, 0, 1)},
       0,
       0,
       1,
       0},
      {"a repeated block is dropped",
       {{CMD_AUX_PICTURE_1, 0, 0, words({8})},
        {CMD_AUX_PICTURE_1, 0, 1, data(4)},
        {CMD_AUX_PICTURE_1, 0, 1, data(4)},
        {CMD_AUX_PICTURE_1, 0, 2, data(4)}},
       {ack(CMD_AUX_PICTURE_1, 0, 0), ack(CMD_AUX_PICTURE_1, 0, 1), endOf(CMD_AUX_PICTURE_1, 0, 2),
        request(CMD_AUX_PICTURE_2, 0)},
       0,
       1,
       0,
       0},
      {"total that is not w x h: all blocks acknowledged, no end packet, nothing shown",
       {{CMD_AUX_PICTURE_1, 0, 0, words({6})}, {CMD_AUX_PICTURE_1, 0, 1, data(6)}},
       {ack(CMD_AUX_PICTURE_1, 0, 0)},
       0,
       0,
       0,
       0},
      {"channel picture chains to the first aux image",
       {{CMD_CHANNEL_PICTURE, 0, 0, imageInfo(5, 4, 2)}, {CMD_CHANNEL_PICTURE, 0, 1, data(5)}},
       {ack(CMD_CHANNEL_PICTURE, 0, 0), endOf(CMD_CHANNEL_PICTURE, 0, 1), request(CMD_AUX_PICTURE_1, 0)},
       1,
       0,
       0,
       0},
      {"code-11 block 0 of another length after the head is not data (counter is 1)",
       {{CMD_CHANNEL_PICTURE, 0, 0, imageInfo(5, 4, 2)},
        {CMD_CHANNEL_PICTURE, 0, 0, data(5)},
        {CMD_CHANNEL_PICTURE, 0, 1, data(5)}},
       {ack(CMD_CHANNEL_PICTURE, 0, 0), endOf(CMD_CHANNEL_PICTURE, 0, 1), request(CMD_AUX_PICTURE_1, 0)},
       1,
       0,
       0,
       0},
      {"code-11 block 0 of another length is data while the counter is 0",
       {{CMD_CHANNEL_PICTURE, 0, 0, data(5)}},
       {endOf(CMD_CHANNEL_PICTURE, 0, 0), request(CMD_AUX_PICTURE_1, 0)},
       1,
       0,
       0,
       0,
       [](Connection& c) {
         // A transfer that expects 5 bytes with its counter at 0.
         c.camera.activeCode = CMD_CHANNEL_PICTURE;
         // Together with the active code this makes the data block belong to the running transfer;
         // a reply for another code or channel would not match it.
         c.camera.activeChannel = 0;
         // The buffer and the expected total have to agree. With both at 5, the single block of 5
         // bytes completes the picture, so block 0 is answered by an end packet that carries 0 and
         // not by an acknowledgement.
         c.assembly.resize(5);
         c.download.expectedTotal = 5;
       }},
      {"code-24 block 0 of another length is not a head", {{CMD_AUX_PICTURE_1, 0, 0, data(8)}}, {}, 0, 0, 0, 0},
      {"a new head abandons the running transfer",
       {{CMD_AUX_PICTURE_1, 0, 0, words({8})},
        {CMD_AUX_PICTURE_1, 0, 1, data(4)},
        {CMD_AUX_PICTURE_2, 0, 0, words({8})},
        {CMD_AUX_PICTURE_1, 0, 1, data(4)},
        {CMD_AUX_PICTURE_2, 0, 1, data(8)}},
       {ack(CMD_AUX_PICTURE_1, 0, 0), ack(CMD_AUX_PICTURE_1, 0, 1), ack(CMD_AUX_PICTURE_2, 0, 0),
        endOf(CMD_AUX_PICTURE_2, 0, 1)},
       0,
       0,
       1,
       0},
      {"overlay frame: head of 904 bytes, nothing requested after it",
       {{CMD_OVERLAY_FRAME, 1, 0, overlayHead(2, 8)}, {CMD_OVERLAY_FRAME, 1, 1, data(8)}},
       {ack(CMD_OVERLAY_FRAME, 1, 0), endOf(CMD_OVERLAY_FRAME, 1, 1)},
       0,
       0,
       0,
       1},
      {"replies on channels other than 0 and 1 are ignored",
       {{CMD_AUX_PICTURE_1, 2, 0, words({8})},
        {CMD_AUX_PICTURE_1, 2, 1, data(8)},
        {CMD_CHANNEL_PICTURE, -1, 0, imageInfo(5, 4, 2)}},
       {},
       0,
       0,
       0,
       0},
      {"overlay head shorter than 904 bytes is refused with its data",
       {{CMD_OVERLAY_FRAME, 0, 0, overlayHead(0, 8, 903)}, {CMD_OVERLAY_FRAME, 0, 1, data(8)}},
       {},
       0,
       0,
       0,
       0},
      {"overlay head with n above 20 is refused",
       {{CMD_OVERLAY_FRAME, 0, 0, overlayHead(21, 8)}, {CMD_OVERLAY_FRAME, 0, 1, data(8)}},
       {},
       0,
       0,
       0,
       0},
      {"overlay head with n of 20 is taken",
       {{CMD_OVERLAY_FRAME, 0, 0, overlayHead(20, 8)}, {CMD_OVERLAY_FRAME, 0, 1, data(8)}},
       {ack(CMD_OVERLAY_FRAME, 0, 0), endOf(CMD_OVERLAY_FRAME, 0, 1)},
       0,
       0,
       0,
       1},
      {"a total above 6 MiB is refused",
       {{CMD_AUX_PICTURE_2, 0, 0, words({6291457})}, {CMD_AUX_PICTURE_2, 0, 1, data(8)}},
       {},
       0,
       0,
       0,
       0},
      {"a negative total is refused",
       {{CMD_CHANNEL_PICTURE, 0, 0, imageInfo(-5, 4, 2)}, {CMD_CHANNEL_PICTURE, 0, 1, data(5)}},
       {},
       0,
       0,
       0,
       0},
      // w and h size the auxiliary pictures only: the channel picture is taken whatever they say,
      // and the auxiliary pictures that would need them are refused at their head.
      {"an ImageInfo with w x h above 6 MiB: the channel picture is taken, its aux images refused",
       {{CMD_CHANNEL_PICTURE, 0, 0, imageInfo(5, 4096, 4096)},
        {CMD_CHANNEL_PICTURE, 0, 1, data(5)},
        {CMD_AUX_PICTURE_1, 0, 0, words({8})},
        {CMD_AUX_PICTURE_1, 0, 1, data(8)}},
       {ack(CMD_CHANNEL_PICTURE, 0, 0), endOf(CMD_CHANNEL_PICTURE, 0, 1), request(CMD_AUX_PICTURE_1, 0)},
       1,
       0,
       0,
       0},
      {"an ImageInfo with h of 0: the channel picture is taken, its aux images refused",
       {{CMD_CHANNEL_PICTURE, 0, 0, imageInfo(5, 4, 0)},
        {CMD_CHANNEL_PICTURE, 0, 1, data(5)},
        {CMD_AUX_PICTURE_1, 0, 0, words({8})},
        {CMD_AUX_PICTURE_1, 0, 1, data(8)}},
       {ack(CMD_CHANNEL_PICTURE, 0, 0), endOf(CMD_CHANNEL_PICTURE, 0, 1), request(CMD_AUX_PICTURE_1, 0)},
       1,
       0,
       0,
       0},
      {"an ImageInfo with w of 0: the channel picture is taken in two blocks",
       {{CMD_CHANNEL_PICTURE, 1, 0, imageInfo(5, 0, 2)},
        {CMD_CHANNEL_PICTURE, 1, 1, data(3)},
        {CMD_CHANNEL_PICTURE, 1, 2, data(2)}},
       {ack(CMD_CHANNEL_PICTURE, 1, 0), ack(CMD_CHANNEL_PICTURE, 1, 1), endOf(CMD_CHANNEL_PICTURE, 1, 2),
        request(CMD_AUX_PICTURE_1, 1)},
       1,
       0,
       0,
       0},
      {"more data than announced abandons the transfer",
       {{CMD_AUX_PICTURE_1, 0, 0, words({8})}, {CMD_AUX_PICTURE_1, 0, 1, data(12)}, {CMD_AUX_PICTURE_1, 0, 2, data(0)}},
       {ack(CMD_AUX_PICTURE_1, 0, 0)},
       0,
       0,
       0,
       0},
  };
  return table;
}

// The parameter is an index into cases(), so the test names carry numbers and moving a row
// renumbers those after it.
class TransferRules : public ::testing::TestWithParam<size_t> {};

// Plays one row on a new connection: set the size, apply the row's own state, feed the replies,
// then compare what was sent and what reached the page.
TEST_P(TransferRules, SendsExactlyTheseAnswers) {
  const Case& k = cases()[GetParam()];
  // Puts the row's description into the failure text, where the parameter alone would show just a
  // number.
  SCOPED_TRACE(k.name);
  // A link of its own for each row, so no block counter, buffer or picture is carried over from
  // another one.
  FakeLink link;
  withSize4x2(*link.conn);
  if (k.before) k.before(*link.conn);
  for (const In& r : k.replies) link.reply(r.code, r.channel, r.block, r.payload);
  // The order is part of the rule: the end packet goes out before the request for the next
  // picture.
  EXPECT_EQ(link.slot.sent, k.expected);
  const FakeCamera& cam = link.page.cameraSink;
  EXPECT_EQ(static_cast<int>(cam.pictures.size()), k.pictures);
  int aux1 = 0, aux2 = 0;
  // Sorts the auxiliary images by the number they were delivered with; whatever is not 1 is
  // counted as a second image.
  for (auto& a : cam.aux) (a.which == 1 ? aux1 : aux2)++;
  EXPECT_EQ(aux1, k.aux1);
  EXPECT_EQ(aux2, k.aux2);
  EXPECT_EQ(static_cast<int>(cam.overlays.size()), k.overlays);
  // Holds for every row, the refused heads and oversized blocks included: bad data costs the
  // transfer and not the connection.
  EXPECT_FALSE(link.conn->dropped);
}

// The range is half open, 0 to size - 1, and takes its end from the table, so a new row is run
// without a change here.
INSTANTIATE_TEST_SUITE_P(Table, TransferRules, ::testing::Range<size_t>(0, cases().size()));

// A picture of realistic size in many blocks: the bytes must arrive joined in order and with the
// values of their head. The total is far from 352 x 288 = 101376, which does not matter for a
// channel picture.
TEST(Transfer, DeliversTheAssembledBytesWithTheHead) {
  FakeLink link;
  Bytes all = data(1105920, 3);
  link.reply(CMD_CHANNEL_PICTURE, 1, 0, imageInfo(1105920, 352, 288, 100, 180));
  // 61440 bytes, and 18 * 61440 = 1105920, so the last block is a full one as well.
  size_t block = 60 * 1024;
  // Starts at 1 because the head was block 0.
  int16_t n = 1;
  for (size_t off = 0; off < all.size(); off += block, ++n)
    link.reply(CMD_CHANNEL_PICTURE, 1, n, Bytes(all.begin() + off, all.begin() + std::min(all.size(), off + block)));
  // Stops here if the picture did not arrive, since the next line takes the first element.
  ASSERT_EQ(link.page.cameraSink.pictures.size(), 1u);
  auto& p = link.page.cameraSink.pictures[0];
  EXPECT_EQ(p.channel, 1);
  EXPECT_EQ(p.frames, all);
  EXPECT_EQ(p.info.line1Y, 100);
  EXPECT_EQ(p.info.line2Y, 180);
  // 18 data blocks of 60 KiB: acknowledgements 0..17, the end packet carries 18.
  ASSERT_EQ(link.slot.sent.size(), 20u);
  // Packet i acknowledges block i, because the head's own acknowledgement is packet 0. The 20
  // packets are 18 acknowledgements, one end packet and one request.
  EXPECT_EQ(link.slot.sent[17], ack(CMD_CHANNEL_PICTURE, 1, 17));
  // The last data block is answered by the end packet in place of an acknowledgement, which is why
  // there is no acknowledgement 18.
  EXPECT_EQ(link.slot.sent[18], endOf(CMD_CHANNEL_PICTURE, 1, 18));
  EXPECT_EQ(link.slot.sent[19], request(CMD_AUX_PICTURE_1, 1));
  // The size from the head stays on the connection, where the totals of the auxiliary images that
  // follow are checked against it.
  EXPECT_EQ(link.conn->camera.imageInfo.w, 352);
}

// The door counts are not in the overlay's own data: they are taken from the connection's latest
// door record, by the channel of the frame.
TEST(Transfer, OverlayGetsTheDoorCountsOfItsChannel) {
  FakeLink link;
  withSize4x2(*link.conn);
  // Four different numbers, so that mixing up the channels or the on and off counts shows in the
  // result.
  link.conn->latestDoors.getOn[0] = 11;
  link.conn->latestDoors.getOff[0] = 12;
  link.conn->latestDoors.getOn[1] = 21;
  link.conn->latestDoors.getOff[1] = 22;
  // Both channels run on one link, one frame after the other, so the second frame must not repeat
  // the counts of the first.
  for (int16_t ch : {0, 1}) {
    link.reply(CMD_OVERLAY_FRAME, ch, 0, overlayHead(1, 8));
    link.reply(CMD_OVERLAY_FRAME, ch, 1, data(8));
  }
  auto& o = link.page.cameraSink.overlays;
  // Guards the indexing below: one overlay per channel, in the order they were sent.
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[0].getOn, 11);
  EXPECT_EQ(o[0].getOff, 12);
  EXPECT_EQ(o[1].getOn, 21);
  EXPECT_EQ(o[1].getOff, 22);
  EXPECT_EQ(o[1].head.n, 1);
  // 3 and 5 are the words overlayHead puts at bytes 16 and 20.
  EXPECT_EQ(o[1].head.line1Y, 3);
  EXPECT_EQ(o[1].head.line2Y, 5);
}

// A finished picture leaves no buffer behind on its link; only a recording's frames keep theirs.
TEST(Transfer, OnlyTheOverlayFrameKeepsItsBufferOnceDelivered) {
  // One way to deliver a picture of 8 bytes, and whether its buffer must still be there
  // afterwards.
  struct Kind {
    uint32_t code;
    Bytes head;
    bool kept;
  };
  const Kind kinds[] = {{CMD_CHANNEL_PICTURE, imageInfo(8, 4, 2), false},
                        {CMD_AUX_PICTURE_1, words({8}), false},
                        {CMD_AUX_PICTURE_2, words({8}), false},
                        {CMD_OVERLAY_FRAME, overlayHead(1, 8), true}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.code);
    // A new link for each kind, so that the buffer measured belongs to this picture and not to an
    // earlier one.
    FakeLink link;
    withSize4x2(*link.conn);
    link.reply(k.code, 0, 0, k.head);
    EXPECT_GE(link.conn->assembly.capacity(), 8u);  // held while the transfer runs
    link.reply(k.code, 0, 1, data(8));
    // Checks first that the picture was delivered, whichever list it went to. Without this, an
    // emptied buffer could also mean a transfer that was given up.
    ASSERT_EQ(link.page.cameraSink.pictures.size() + link.page.cameraSink.aux.size() +
                  link.page.cameraSink.overlays.size(),
              1u);
    // Looks at the capacity and not the size, because a vector that is merely cleared has size 0
    // but still holds its memory.
    EXPECT_EQ(link.conn->assembly.capacity() > 0, k.kept);
  }
}

TEST(Transfer, FailedAcknowledgementClosesTheConnection) {
  FakeLink link;
  withSize4x2(*link.conn);
  // Set before the head arrives, so the very first packet of the transfer is the one that fails.
  link.slot.failSends = true;
  link.reply(CMD_AUX_PICTURE_1, 0, 0, words({8}));
  EXPECT_TRUE(link.conn->dropped);
  // The fake link records the attempt although it reports a failure, so the list shows that the
  // acknowledgement was tried and that nothing followed it.
  EXPECT_EQ(link.slot.sent, std::vector<Sent>{ack(CMD_AUX_PICTURE_1, 0, 0)});
}

// The page decides whether the cycle goes on: its answer to the notice is what draws the request
// for the next overlay frame.
TEST(Transfer, FrameCycleNoticeAsksForTheNextFrameOnlyWhileRecording) {
  FakeLink link;
  // The first notice, on channel 1, is answered with true and the second, on channel 0, with
  // false.
  link.page.cameraSink.noticesAnsweredTrue = 1;
  link.reply(CMD_FRAME_CYCLE, 1, 0);
  link.reply(CMD_FRAME_CYCLE, 0, 0);
  EXPECT_EQ(link.slot.sent, std::vector<Sent>{request(CMD_OVERLAY_FRAME, 1)});
  // Both notices reach the page, including the one that led to no request.
  EXPECT_EQ(link.page.cameraSink.notices, (std::vector<int>{1, 0}));
}

// ---- camera-parameter uploads ----

struct Upload : ::testing::Test {
  FakeLink link;
  // Seed 9 is the one the expected blocks are built with, here and in block() below; changing it
  // in one place breaks the comparisons.
  std::shared_ptr<const UploadSource> file(size_t n) { return memoryUpload(data(n, 9)); }
};

// The end of a file is told by an empty block. A file of 0 bytes has no data block before it, so
// the empty one takes number 1.
TEST_F(Upload, EmptyFileIsAnsweredWithEmptyBlockOne) {
  link.hold(UploadKind::CameraParamCh1, file(0));
  link.reply(CMD_CAMERA_PARAM_CH1, 0, 0);
  ASSERT_EQ(link.slot.sent.size(), 1u);
  // Spelled out field by field: code, channel 0, block 1, two zero fields and no payload.
  EXPECT_EQ(link.slot.sent[0], (Sent{CMD_CAMERA_PARAM_CH1, 0, 1, 0, 0, {}}));
}

// The acknowledgement of block n draws block n + 1. 3000 bytes make 1428 + 1428 + 144, cut at 1428
// and 2856, and the acknowledgement of the short block 3 draws the empty block 4.
TEST_F(Upload, ThreeThousandBytesGoAs1428_1428_144ThenEmptyBlockFour) {
  link.hold(UploadKind::CameraParamCh2, file(3000));
  // The channel field is 0 although the file is for the second channel: the code tells which
  // channel is meant.
  link.reply(CMD_CAMERA_PARAM_CH2, 0, 0);
  link.reply(CMD_CAMERA_PARAM_CH2, 0, 1);
  link.reply(CMD_CAMERA_PARAM_CH2, 0, 2);
  link.reply(CMD_CAMERA_PARAM_CH2, 0, 3);
  const Bytes b = data(3000, 9);
  std::vector<Sent> expected = {
      {CMD_CAMERA_PARAM_CH2, 0, 1, 0, 0, Bytes(b.begin(), b.begin() + 1428)},
      {CMD_CAMERA_PARAM_CH2, 0, 2, 0, 0, Bytes(b.begin() + 1428, b.begin() + 2856)},
      {CMD_CAMERA_PARAM_CH2, 0, 3, 0, 0, Bytes(b.begin() + 2856, b.end())},
      {CMD_CAMERA_PARAM_CH2, 0, 4, 0, 0, {}},
  };
  EXPECT_EQ(link.slot.sent, expected);
}

// Checks the order of two effects of one reply, using a log shared by the link and the page: the
// request for a new picture goes out first, then the page is told the result.
TEST_F(Upload, SuccessAsksForThePictureBeforeTheResultIsShown) {
  uint64_t ticket = link.hold(UploadKind::CameraParamCh2, file(10));
  link.reply(CMD_CAMERA_PARAM_CH2, 0, 0);
  // Drops what the transfer itself logged and sent, so that the comparisons below see the final
  // reply alone.
  link.events.log.clear();
  link.slot.sent.clear();
  // The end mark makes this the final reply and not an acknowledgement of block 1; its payload
  // word 1 stands for success.
  link.reply(CMD_CAMERA_PARAM_CH2, 0, 1, words({1}), 0x0D0A);
  // Code 10 belongs to the second channel, which is 1 when counted from 0, so the picture is asked
  // for on channel 1.
  EXPECT_EQ(link.slot.sent, std::vector<Sent>{request(CMD_CHANNEL_PICTURE, 1)});
  EXPECT_EQ(link.events.log, (std::vector<std::string>{"send 11", "result 1"}));
  ASSERT_EQ(link.page.cameraSink.results.size(), 1u);
  EXPECT_EQ(link.page.cameraSink.results[0].channel, 1);
  EXPECT_EQ(link.conn->upload(10).source, nullptr);  // the connection lets go of the file
  EXPECT_FALSE(link.page.uploads().holds(ticket));   // and the device is free for the next upload
}

TEST_F(Upload, SuccessWhileDisconnectedAndFailureAskForNoPicture) {
  link.hold(UploadKind::CameraParamCh1, file(10));
  link.reply(CMD_CAMERA_PARAM_CH1, 0, 0);
  link.slot.sent.clear();
  link.slot.connected = -1;
  link.reply(CMD_CAMERA_PARAM_CH1, 0, 1, words({1}), 0x0D0A);
  link.slot.connected = 1;
  // Can be claimed again because the final reply above ended the first upload; a device still
  // taken would refuse it.
  link.hold(UploadKind::CameraParamCh1, file(10));
  link.reply(CMD_CAMERA_PARAM_CH1, 0, 0);
  link.slot.sent.clear();
  link.reply(CMD_CAMERA_PARAM_CH1, 0, 1, words({0}), 0x0D0A);
  EXPECT_TRUE(link.slot.sent.empty());
  // Both final replies are reported to the page, the one that came while disconnected as well.
  ASSERT_EQ(link.page.cameraSink.results.size(), 2u);
  EXPECT_EQ(link.page.cameraSink.results[0].result, 1);
  EXPECT_EQ(link.page.cameraSink.results[1].result, 0);
}

// One device takes one upload at a time, whatever its kind. The refused files are 5000 bytes of
// 0xEE, so any of their content in the running upload would show.
TEST_F(Upload, SecondPressDuringTheTransferIsRefusedAndDoesNotChangeWhatIsSent) {
  uint64_t first = link.hold(UploadKind::CameraParamCh1, file(2000));
  link.reply(CMD_CAMERA_PARAM_CH1, 0, 0);
  // Another press of any update button finds the device taken: no claim, nothing for the link.
  for (UploadKind k : {UploadKind::CameraParamCh1, UploadKind::CameraParamCh2, UploadKind::System, UploadKind::Script})
    EXPECT_EQ(link.hold(k, memoryUpload(Bytes(5000, 0xEE))), 0u);
  auto running = link.page.uploads().running();
  // Has to hold before the value is read on the next lines.
  ASSERT_TRUE(running.has_value());
  EXPECT_EQ(running->kind, UploadKind::CameraParamCh1);
  EXPECT_EQ(running->percent, 71);  // 1428 of 2000
  // Draws the rest of the file: 2000 - 1428 = 572 bytes.
  link.reply(CMD_CAMERA_PARAM_CH1, 0, 1);
  ASSERT_EQ(link.slot.sent.size(), 2u);
  Bytes original = data(2000, 9);
  EXPECT_EQ(link.slot.sent[1].payload, Bytes(original.begin() + 1428, original.end()));
  // 100 percent means that all bytes were sent, not that the upload is over: the device stays
  // taken until the final reply below.
  EXPECT_EQ(link.page.uploads().running()->percent, 100);
  link.reply(CMD_CAMERA_PARAM_CH1, 0, 2, words({1}), 0x0D0A);
  ASSERT_EQ(link.page.cameraSink.results.size(), 1u);
  EXPECT_FALSE(link.page.uploads().holds(first));
  EXPECT_FALSE(link.page.uploads().running().has_value());
}

// ---- uploads and pictures on one connection ----

// Pictures, camera-parameter uploads and system or script uploads interleaved: each keeps its
// own state, an upload reply never reaches into a picture's buffer, a picture never swallows an
// upload's final reply, and replies to an upload nobody runs are ignored.
struct Step {
  // Like In, with an end mark added. The defaults allow a plain acknowledgement to be written as
  // {9, 0, 0}; a step with an end mark and a payload word is a final result.
  uint32_t code;
  int16_t channel;
  int16_t block;
  Bytes payload = {};
  uint32_t endMark = 0;
};

// Pictures and uploads share one list of steps and one list of expected packets, so a row also
// fixes how the two are interleaved on the link.
struct MixCase {
  const char* name;
  int64_t systemFile;  // bytes of the update file the page holds, -1: none
  int64_t paramFile;   // bytes of channel 1's camera-parameter file, -1: none
  std::vector<Step> steps;
  std::vector<Sent> expected;
  int pictures;
  std::vector<int32_t> systemResults;  // what the page was told, in order
  std::vector<int32_t> paramResults;
};

// The block the upload of a seed 9 file must send. Numbers start at 1, so block 3 begins at 2 *
// 1428 = 2856 and has 144 bytes left of the 3000; a longer length would run past the end.
Sent block(uint32_t code, int16_t n, size_t length) {
  Bytes b = data(3000, 9);
  return {code, 0, n, 0, 0, Bytes(b.begin() + (n - 1) * 1428, b.begin() + (n - 1) * 1428 + length)};
}

// The second row is the sharpest test of separate state: 1000000 bytes arrive for a picture of 100
// while a file of 2000000 is held. Measured by the file's size the block would fit, so it must be
// measured by the picture's own total.
const std::vector<MixCase>& mixCases() {
  static const std::vector<MixCase> table = {
      {"a final upload reply inside a picture transfer leaves the picture whole",
       2000000,
       -1,
       {{CMD_CHANNEL_PICTURE, 0, 0, imageInfo(100, 10, 10)},
        {CMD_SYSTEM_UPGRADE, 0, 0, words({1}), 0x0D0A},
        {CMD_CHANNEL_PICTURE, 0, 1, data(100)}},
       {ack(CMD_CHANNEL_PICTURE, 0, 0), endOf(CMD_CHANNEL_PICTURE, 0, 1), request(CMD_AUX_PICTURE_1, 0)},
       1,
       {1},
       {}},
      {"a picture block larger than its own total is refused, whatever an upload announced",
       2000000,
       -1,
       {{CMD_CHANNEL_PICTURE, 0, 0, imageInfo(100, 10, 10)},
        {CMD_SYSTEM_UPGRADE, 0, 0, words({1}), 0x0D0A},
        {CMD_CHANNEL_PICTURE, 0, 1, data(1000000)}},
       {ack(CMD_CHANNEL_PICTURE, 0, 0)},
       0,
       {1},
       {}},
      {"a reply 21 with no upload running is ignored and tells nothing",
       -1,
       -1,
       {{CMD_CHANNEL_PICTURE, 0, 0, imageInfo(100, 10, 10)},
        {CMD_SYSTEM_UPGRADE, 0, 0, words({1}), 0x0D0A},
        {21, 0, 1},
        {CMD_CHANNEL_PICTURE, 0, 1, data(100)}},
       {ack(CMD_CHANNEL_PICTURE, 0, 0), endOf(CMD_CHANNEL_PICTURE, 0, 1), request(CMD_AUX_PICTURE_1, 0)},
       1,
       {},
       {}},
      {"acknowledgements 22 with no upload running send nothing",
       -1,
       -1,
       {{22, 0, 0}, {22, 0, 1}, {CMD_SCRIPT_UPGRADE, 0, 2, words({1}), 0x0D0A}},
       {},
       0,
       {},
       {}},
      {"a camera-parameter upload runs on through a picture and its final reply is handled",
       -1,
       3000,
       {{9, 0, 0},
        {CMD_CHANNEL_PICTURE, 0, 0, imageInfo(100, 10, 10)},
        {9, 0, 1},
        {CMD_CHANNEL_PICTURE, 0, 1, data(100)},
        {9, 0, 2},
        {CMD_CAMERA_PARAM_CH1, 0, 3, words({1}), 0x0D0A}},
       {block(CMD_CAMERA_PARAM_CH1, 1, 1428), ack(CMD_CHANNEL_PICTURE, 0, 0), block(CMD_CAMERA_PARAM_CH1, 2, 1428),
        endOf(CMD_CHANNEL_PICTURE, 0, 1), request(CMD_AUX_PICTURE_1, 0), block(CMD_CAMERA_PARAM_CH1, 3, 144),
        request(CMD_CHANNEL_PICTURE, 0)},
       1,
       {},
       {1}},
      {"overlay frames of a recording do not cut a camera-parameter upload short",
       -1,
       3000,
       {{CMD_CHANNEL_PICTURE, 0, 0, imageInfo(100, 10, 10)},
        {CMD_CHANNEL_PICTURE, 0, 1, data(100)},
        {9, 0, 0},
        {CMD_OVERLAY_FRAME, 0, 0, overlayHead(0, 100)},
        {9, 0, 1},
        {CMD_OVERLAY_FRAME, 0, 1, data(100)},
        {9, 0, 2},
        {CMD_OVERLAY_FRAME, 0, 0, overlayHead(0, 100)},
        {CMD_CAMERA_PARAM_CH1, 0, 3, words({0}), 0x0D0A}},
       {ack(CMD_CHANNEL_PICTURE, 0, 0), endOf(CMD_CHANNEL_PICTURE, 0, 1), request(CMD_AUX_PICTURE_1, 0),
        block(CMD_CAMERA_PARAM_CH1, 1, 1428), ack(CMD_OVERLAY_FRAME, 0, 0), block(CMD_CAMERA_PARAM_CH1, 2, 1428),
        endOf(CMD_OVERLAY_FRAME, 0, 1), block(CMD_CAMERA_PARAM_CH1, 3, 144), ack(CMD_OVERLAY_FRAME, 0, 0)},
       1,
       {},
       {0}},
  };
  return table;
}

// A file of any size that takes no memory: every byte reads 0x9A.
struct LargeFile : UploadSource {
  explicit LargeFile(int64_t n) : n_(n) {}
  // The size alone makes the file large; no bytes are stored for it.
  int64_t size() const override { return n_; }
  // Ignores the offset, since every place in the file reads the same, and reports success for any
  // range. The caller's buffer must have room for the whole length.
  bool read(int64_t, uint8_t* out, size_t length) const override {
    std::memset(out, 0x9A, length);
    return true;
  }
  int64_t n_;
};

class UploadsBesidePictures : public ::testing::TestWithParam<size_t> {};

// Claims the row's files, plays the steps and then checks each side by itself: packets sent,
// pictures shown, system results and camera-parameter results.
TEST_P(UploadsBesidePictures, KeepTheirOwnState) {
  const MixCase& k = mixCases()[GetParam()];
  SCOPED_TRACE(k.name);
  FakeLink link;
  // Less than 0 means no file; a size of 0 would still claim the device, with an empty file.
  if (k.systemFile >= 0) link.hold(UploadKind::System, std::make_shared<LargeFile>(k.systemFile));
  // Real content here, unlike the system file, because the rows compare the bytes of the blocks
  // that go out.
  if (k.paramFile >= 0) link.hold(UploadKind::CameraParamCh1, memoryUpload(data(static_cast<size_t>(k.paramFile), 9)));
  for (const Step& s : k.steps) link.reply(s.code, s.channel, s.block, s.payload, s.endMark);
  EXPECT_EQ(link.slot.sent, k.expected);
  EXPECT_EQ(static_cast<int>(link.page.cameraSink.pictures.size()), k.pictures);
  EXPECT_EQ(link.page.maintenanceSink.results, k.systemResults);
  // Reduces the results to their codes, in the order they were told.
  std::vector<int32_t> param;
  for (auto& r : link.page.cameraSink.results) param.push_back(r.result);
  EXPECT_EQ(param, k.paramResults);
  // Whatever the row did, no upload may be left running on the connection, neither one that ended
  // nor one that was not there to begin with.
  for (uint32_t code : UPLOAD_CODES) EXPECT_FALSE(link.conn->upload(code).running()) << code;
}

INSTANTIATE_TEST_SUITE_P(Table, UploadsBesidePictures, ::testing::Range<size_t>(0, mixCases().size()));

// ---- acknowledgements belong to the upload and the block that asked ----

// Acknowledgements of a 3000-byte upload of each kind, as a device may send them: copies, older
// numbers, numbers across the 16-bit wrap. Each block number is answered at most once.
struct AckCase {
  const char* name;
  // These are the numbers as the device sends them, not the numbers of the blocks they draw.
  std::vector<int16_t> acks;                     // block numbers of the acknowledgements, in order
  std::vector<std::pair<int16_t, size_t>> sent;  // the blocks that go out: number, length
  int16_t startAt = 1;                           // the block counter the transfer stands at after block 0
};

// In the row with {0, 5, 5, 2}, 0 draws block 1 and 5 draws block 2, the next in sequence and not
// block 6. The second 5 is a copy, and 2 is older than 5, so both draw nothing.
const std::vector<AckCase>& ackCases() {
  static const std::vector<AckCase> table = {
      {"each acknowledged once", {0, 1, 2, 3}, {{1, 1428}, {2, 1428}, {3, 144}, {4, 0}}},
      {"copies of every acknowledgement", {0, 0, 0, 1, 1, 2, 2, 2, 3, 3}, {{1, 1428}, {2, 1428}, {3, 144}, {4, 0}}},
      {"an older number after a newer one", {0, 1, 0, 2, 1, 3}, {{1, 1428}, {2, 1428}, {3, 144}, {4, 0}}},
      {"a number acknowledged ahead is answered once", {0, 5, 5, 2}, {{1, 1428}, {2, 1428}}},
      {"block 0 again mid-transfer does not start the file over", {0, 1, 0, 0, 2}, {{1, 1428}, {2, 1428}, {3, 144}}},
  };
  return table;
}

// The parameter pairs a row of ackCases() with a reply code, so each row is run for each kind of
// upload.
class UploadAcknowledgements : public ::testing::TestWithParam<std::tuple<size_t, uint32_t>> {};

TEST_P(UploadAcknowledgements, EachBlockNumberIsAnsweredOnce) {
  const AckCase& k = ackCases()[std::get<0>(GetParam())];
  const uint32_t code = std::get<1>(GetParam());
  SCOPED_TRACE(k.name);
  FakeLink link;
  // The cast relies on the values of UploadKind being the reply codes themselves; renumbering one
  // without the other breaks this test.
  link.hold(static_cast<UploadKind>(code), memoryUpload(data(3000, 9)));
  for (int16_t b : k.acks) link.reply(code, 0, b);
  // Number and length are enough here; the content of the blocks is compared in the tests above.
  std::vector<std::pair<int16_t, size_t>> sent;
  for (const Sent& s : link.slot.sent)
    if (s.code == code) sent.emplace_back(s.block, s.payload.size());
  EXPECT_EQ(sent, k.sent);
}

// All combinations: 5 rows times 4 codes make 20 tests.
INSTANTIATE_TEST_SUITE_P(Table, UploadAcknowledgements,
                         ::testing::Combine(::testing::Range<size_t>(0, ackCases().size()),
                                            ::testing::Values(9u, 10u, 21u, 22u)));

// The answers follow the difference of the two numbers, taken modulo 65536 and read as a signed
// 16-bit value: above 0 is newer. From 32767 to -32768 the difference is 1, so it is answered;
// from 0 to -32768 it is -32768, so it is not.
TEST(UploadAcknowledgement, NumbersCompareAcrossTheSixteenBitWrap) {
  struct Case {
    int16_t last, ack;
    bool answered;
  } cases[] = {
      {0, 1, true},  {1, 1, false},  {2, 1, false}, {32766, 32767, true}, {32767, -32768, true}, {-32768, 32767, false},
      {-1, 0, true}, {0, -1, false}, {-2, 1, true}, {0, 32767, true},     {0, -32768, false},
  };
  for (const Case& c : cases) {
    UploadState u;
    u.start(memoryUpload(Bytes(10)));
    // Set after start(), so that the case's number stands whatever start() leaves in the field.
    u.lastAnswered = c.last;
    EXPECT_EQ(u.takeAcknowledgement(c.ack), c.answered) << c.last << " then " << c.ack;
    // A dropped acknowledgement must leave the state as it was; otherwise an old number would pull
    // the counter back and let copies through.
    EXPECT_EQ(u.lastAnswered, c.answered ? c.ack : c.last);
  }
}

// A file claimed and announced before the link dropped: the device's block 0 on the next link
// draws nothing, as does one for another kind or one nobody announced.
TEST(UploadStart, OnlyTheAcknowledgementOfTheAnnounceOnItsOwnLinkStartsTheFile) {
  FakeLink link;
  uint64_t ticket = link.hold(UploadKind::System, memoryUpload(data(3000, 9)));
  link.reply(CMD_SCRIPT_UPGRADE, 0, 0);  // another kind
  link.reply(CMD_CAMERA_PARAM_CH1, 0, 0);
  // The connection is replaced while the page keeps its claim, so the file is still held but was
  // announced on a link that is gone.
  link.reconnect();
  link.reply(CMD_SYSTEM_UPGRADE, 0, 0);
  // Block 1 draws nothing either, so the file cannot be entered in the middle.
  link.reply(CMD_SYSTEM_UPGRADE, 0, 1);
  EXPECT_TRUE(link.slot.sent.empty());
  EXPECT_TRUE(link.page.maintenanceSink.progress.empty());
  EXPECT_TRUE(link.page.uploads().holds(ticket));  // the page gives it up when it hears nothing
  // Announced again on this link: now block 0 starts it, from the start.
  link.page.uploads().release(ticket);
  // Needs the release before it, because the device takes one claim at a time. The new claim has
  // its own ticket.
  uint64_t again = link.hold(UploadKind::System, memoryUpload(data(3000, 9)));
  link.reply(CMD_SYSTEM_UPGRADE, 0, 0);
  EXPECT_EQ(link.slot.sent, std::vector<Sent>{block(CMD_SYSTEM_UPGRADE, 1, 1428)});
  using P = FakeMaintenance::Progress;
  // One entry for the one block sent: the ticket, the bytes sent so far and the size of the file.
  EXPECT_EQ(link.page.maintenanceSink.progress, (std::vector<P>{{again, 1428, 3000}}));
  // A claim whose announce could not go out is started by nothing.
  link.page.uploads().release(again);
  uint64_t lost = link.hold(UploadKind::System, memoryUpload(data(3000, 9)));
  // Takes back the announce but not the claim, which is why the claim has to be released
  // separately further down.
  link.page.uploads().notAnnounced(lost);
  link.slot.sent.clear();
  link.reply(CMD_SYSTEM_UPGRADE, 0, 0);
  EXPECT_TRUE(link.slot.sent.empty());
  // A claim made between two links is for the next one: its announce can go out on no other.
  link.page.uploads().release(lost);
  // The old connection goes first, so that the claim on the next line is made while there is no
  // link at all.
  link.conn.reset();
  uint64_t between = link.hold(UploadKind::System, memoryUpload(data(3000, 9)));
  link.conn = std::make_unique<Connection>(link.slot, link.page, -1, link.timings);
  link.reply(CMD_SYSTEM_UPGRADE, 0, 0);
  // The list was still empty at this point, so this is the one packet drawn on the new connection.
  EXPECT_EQ(link.slot.sent, std::vector<Sent>{block(CMD_SYSTEM_UPGRADE, 1, 1428)});
  EXPECT_TRUE(link.page.uploads().holds(between));
}

// After a newer upload took the device, a late acknowledgement of the older one (every byte of it
// sent) draws nothing and tells the page nothing; the newer one starts on its own block 0.
TEST(UploadStart, LateAcknowledgementOfAnOlderUploadActsForNothing) {
  FakeLink link;
  // Exactly one block long, so a single acknowledgement sends all of it.
  uint64_t older = link.hold(UploadKind::System, memoryUpload(data(1428, 9)));
  link.reply(CMD_SYSTEM_UPGRADE, 0, 0);
  // The case under test needs this state: every byte is out and just the result is awaited.
  ASSERT_TRUE(link.conn->upload(21).allSent());
  // Lets a newer upload claim the device although the older one has had no result yet.
  link.page.uploads().stopRefusing(older);  // the page stopped waiting for its result
  uint64_t newer = link.hold(UploadKind::System, memoryUpload(data(3000, 9)));
  // hold() gives 0 when the device is taken, and the rest of the test would then say nothing about
  // a newer upload.
  ASSERT_NE(newer, 0u);
  link.slot.sent.clear();
  link.page.maintenanceSink.progress.clear();
  link.reply(CMD_SYSTEM_UPGRADE, 0, 1);                      // late, for the older upload
  link.reply(CMD_SYSTEM_UPGRADE, 0, 2, words({1}), 0x0D0A);  // and its result, as late
  EXPECT_TRUE(link.slot.sent.empty());
  EXPECT_TRUE(link.page.maintenanceSink.progress.empty());
  EXPECT_TRUE(link.page.maintenanceSink.results.empty());
  // The late result must not end the newer claim, though both uploads are of the same kind and
  // share the reply code.
  EXPECT_TRUE(link.page.uploads().holds(newer));
  link.reply(CMD_SYSTEM_UPGRADE, 0, 0);
  EXPECT_EQ(link.slot.sent, std::vector<Sent>{block(CMD_SYSTEM_UPGRADE, 1, 1428)});
}

// ---- background save ----

struct Background : ::testing::Test {
  FakeLink link;
};

// The payload is two words, the position and the countdown. One reply meets both conditions here:
// the countdown of 0 gives the failure notice (1), then position 201 gives the success notice (0).
TEST_F(Background, Position201WithCountdown0ShowsFailureThenSuccess) {
  link.reply(CMD_BACKGROUND, 0, 0, words({201, 0}));
  EXPECT_EQ(link.page.maintenanceSink.notifies, (std::vector<int>{1, 0}));
  EXPECT_EQ(link.page.cameraSink.saved, std::vector<int>{0});
  // A finished save is not polled for again.
  EXPECT_TRUE(link.slot.sent.empty());
  // This object is global and outlives the test, so each test reads just what its own reply has
  // stored there.
  EXPECT_EQ(g_processCtrl.curPos.load(), 201);
  EXPECT_EQ(g_processCtrl.countdown.load(), 0);
}

TEST_F(Background, Position150WithCountdown10OnlyPollsAgain) {
  link.reply(CMD_BACKGROUND, 1, 0, words({150, 10}));
  EXPECT_TRUE(link.page.maintenanceSink.notifies.empty());
  EXPECT_TRUE(link.page.cameraSink.saved.empty());
  // The next poll goes to the channel of the reply and carries a single zero word.
  EXPECT_EQ(link.slot.sent, std::vector<Sent>{(Sent{CMD_BACKGROUND, 1, 0, 0, 0, words({0})})});
  EXPECT_EQ(g_processCtrl.curPos.load(), 150);
  EXPECT_EQ(g_processCtrl.countdown.load(), 10);
}

// The countdown of 30 has not run out, so the failure notice comes from the position alone.
// Nothing is saved and no further poll goes out.
TEST_F(Background, PositionMinusOneEndsTheSaveWithTheFailureNotice) {
  link.reply(CMD_BACKGROUND, 0, 0, words({-1, 30}));
  EXPECT_EQ(link.page.maintenanceSink.notifies, std::vector<int>{1});
  EXPECT_TRUE(link.page.cameraSink.saved.empty());
  EXPECT_TRUE(link.slot.sent.empty());
}

// Unlike position -1, a countdown that has run out does not end the polling: position 120 may
// still move on, so the failure is shown and the next poll is sent all the same.
TEST_F(Background, CountdownRunOutReportsFailureAndKeepsPolling) {
  link.reply(CMD_BACKGROUND, 0, 0, words({120, -3}));
  EXPECT_EQ(link.page.maintenanceSink.notifies, std::vector<int>{1});
  EXPECT_EQ(link.slot.sent, std::vector<Sent>{(Sent{CMD_BACKGROUND, 0, 0, 0, 0, words({0})})});
}

// ---- reply 28 ----

TEST(ParamStatus, RecordsWith160CarryANameOthersNone) {
  // Two records of 64 bytes. Each has its status word at byte 0 and its name in the last 12 bytes,
  // from 52 to 64.
  Bytes p(128, 0);
  Bytes first = words({160});
  std::copy(first.begin(), first.end(), p.begin());
  const char name[] = "DOOR-FRONT1";  // 11 characters, then the NUL
  std::copy(name, name + 12, p.begin() + 52);
  // The second record gets the same name bytes but status 161, so a missing name can come from
  // nothing but the status.
  Bytes second = words({161});
  std::copy(second.begin(), second.end(), p.begin() + 64);
  std::copy(name, name + 12, p.begin() + 64 + 52);
  FakeLink link;
  link.reply(CMD_CAMERA_PARAM_STATUS, 0, 0, p);
  ASSERT_EQ(link.page.cameraSink.statuses.size(), 1u);
  const auto& s = link.page.cameraSink.statuses[0];
  ASSERT_TRUE(s.names[0].has_value());
  EXPECT_EQ(*s.names[0], "DOOR-FRONT1");
  EXPECT_FALSE(s.names[1].has_value());
}

TEST(ParamStatus, ShortPayloadAndUnterminatedNameStayInBounds) {
  // 70 bytes hold the first record and just 6 bytes of the second. Filling with 'A' leaves no NUL
  // in the first name, so reading on to a terminator would run into the next record.
  Bytes p(70, 'A');
  Bytes first = words({160});
  std::copy(first.begin(), first.end(), p.begin());
  // Decoded directly, without a link, because the reading of the payload is all that is tested
  // here.
  CameraParamStatus s = CameraParamStatus::decode(p);
  ASSERT_TRUE(s.names[0].has_value());
  EXPECT_EQ(*s.names[0], std::string(12, 'A'));  // the field ends the name
  // The cut record must come out without a name instead of being read past the end of the payload.
  EXPECT_FALSE(s.names[1].has_value());
}

}  // namespace
