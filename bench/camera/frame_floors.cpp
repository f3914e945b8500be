// Two of the floors under the client's CPU per recorded frame, each written straight down with
// nothing of the client in it:
//   frame_floors jpeg VIDEO.avi [ROUNDS]   the frames of a recording decoded once, then compressed again
//                                          as the recorder does (360 x 288, 4:2:2, quality 90, fast DCT)
//   frame_floors link PORT [ADDRESS] [FRAMES]   overlay frames (51) of channel 1 fetched from a simulated
//                                          device with plain blocking socket calls: the head and each block
//                                          but the last acknowledged, the end, the frame-cycle notice
// Each prints one line, "<name> floor: X ms CPU per frame (N frames)", the process's CPU (user and
// system) per frame.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

int jpegFloor(const char* path, int rounds) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> avi((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  tjhandle dec = tjInitDecompress(), enc = tjInitCompress();
  constexpr int W = 360, H = 288;
  std::vector<std::vector<uint8_t>> frames;
  // Frame chunks ("00dc", size, data, a pad byte to an even size) follow one another after the header.
  for (size_t at = 224; at + 8 <= avi.size() && std::memcmp(avi.data() + at, "00dc", 4) == 0;) {
    const uint32_t size = le32(avi.data() + at + 4);
    if (at + 8 + size > avi.size()) break;
    std::vector<uint8_t> pixels(static_cast<size_t>(W) * H * 4);
    int w = 0, h = 0, sub = 0, space = 0;
    if (tjDecompressHeader3(dec, avi.data() + at + 8, size, &w, &h, &sub, &space) == 0 && w == W && h == H &&
        tjDecompress2(dec, avi.data() + at + 8, size, pixels.data(), W, W * 4, H, TJPF_BGRX, 0) == 0)
      frames.push_back(std::move(pixels));
    at += 8 + size + (size & 1);
  }
  if (frames.empty()) {
    std::fprintf(stderr, "no 360 x 288 frames in %s\n", path);
    return 1;
  }
  std::vector<unsigned char> out(tjBufSize(W, H, TJSAMP_422));
  const double t0 = processCpuSeconds();
  for (int r = 0; r < rounds; ++r)
    for (const std::vector<uint8_t>& f : frames) {
      unsigned char* dst = out.data();
      unsigned long size = out.size();
      if (tjCompress2(enc, f.data(), W, W * 4, H, TJPF_BGRX, &dst, &size, TJSAMP_422, 90,
                      TJFLAG_NOREALLOC | TJFLAG_FASTDCT) != 0)
        return 1;
    }
  const double n = static_cast<double>(frames.size()) * rounds;
  std::printf("jpeg floor: %.3f ms CPU per frame (%.0f frames)\n", (processCpuSeconds() - t0) / n * 1000, n);
  tjDestroy(dec);
  tjDestroy(enc);
  return 0;
}

bool readExact(int fd, uint8_t* p, size_t n) {
  while (n) {
    ssize_t got = ::recv(fd, p, n, 0);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// A header: magic, code, length, channel and block (16 bits each), request mark, end mark, checksum,
// reserved; the checksum is 0 minus the payload's bytes as signed values.
void sendPacket(int fd, uint32_t code, int16_t block, uint32_t requestMark, uint32_t endMark, const uint8_t* payload,
                uint32_t length) {
  uint8_t b[32 + 4] = {};
  int32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum -= static_cast<int8_t>(payload[i]);
  const uint32_t words[3] = {0xCA68, code, length};
  std::memcpy(b, words, 12);
  std::memcpy(b + 14, &block, 2);  // channel 0
  std::memcpy(b + 16, &requestMark, 4);
  std::memcpy(b + 20, &endMark, 4);
  std::memcpy(b + 24, &sum, 4);
  std::memcpy(b + 32, payload, length);
  (void)!::send(fd, b, 32 + length, MSG_NOSIGNAL);
}

int linkFloor(int port, const char* address, int frames) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address, &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return std::perror("connect"), 1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  constexpr uint32_t OVERLAY = 51, CYCLE = 254;
  std::vector<uint8_t> payload;
  uint8_t h[32];
  auto next = [&](uint32_t& code, int16_t& block) {
    if (!readExact(fd, h, 32)) return false;
    code = le32(h + 4);
    std::memcpy(&block, h + 14, 2);
    payload.resize(le32(h + 8));
    return readExact(fd, payload.data(), payload.size());
  };
  // One frame fetched untimed: the simulator draws its scene, and the link settles.
  double t0 = 0;
  int done = -1;
  while (done < frames) {
    if (done == 0) t0 = processCpuSeconds();
    sendPacket(fd, OVERLAY, 0, 0x0A0A, 0, nullptr, 0);
    uint32_t code = 0;
    int16_t block = 0;
    // The overlay head carries the frame's byte count at offset 12.
    if (!next(code, block) || code != OVERLAY || payload.size() < 16) return std::fprintf(stderr, "no head\n"), 1;
    const uint32_t total = le32(payload.data() + 12);
    uint32_t have = 0;
    int16_t last = 0;
    sendPacket(fd, OVERLAY, 0, 0, 0, nullptr, 0);  // the head acknowledged: the first block follows
    while (have < total) {
      if (!next(code, block) || code != OVERLAY) return std::fprintf(stderr, "no block\n"), 1;
      have += static_cast<uint32_t>(payload.size());
      last = block;
      if (have < total) sendPacket(fd, OVERLAY, block, 0, 0, nullptr, 0);
    }
    const uint8_t endValue[4] = {1, 0, 0, 0};
    sendPacket(fd, OVERLAY, last, 0, 0x0D0A, endValue, 4);
    do {
      if (!next(code, block)) return std::fprintf(stderr, "no notice\n"), 1;
    } while (code != CYCLE);
    ++done;
  }
  std::printf("link floor: %.3f ms CPU per frame (%d frames)\n", (processCpuSeconds() - t0) / frames * 1000, frames);
  ::close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "jpeg" && argc > 2) return jpegFloor(argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
  if (mode == "link" && argc > 2)
    return linkFloor(std::atoi(argv[2]), argc > 3 ? argv[3] : "127.0.0.1",
                     argc > 4 ? std::max(1, std::atoi(argv[4])) : 250);
  std::fprintf(stderr, "frame_floors jpeg VIDEO.avi [ROUNDS] | frame_floors link PORT [ADDRESS] [FRAMES]\n");
  return 2;
}
