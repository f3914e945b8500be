/*
 * Reads one member of a zip file held whole in memory. findMember() goes from the end record to
 * the central directory and fills a Member from the matching entry; readZipMember() then locates
 * the data behind the local header and passes it to take, in one piece when stored, in pieces of
 * up to 64 KiB when deflated. Both return an empty string when there is no error to report,
 * otherwise the reason. A deflated member's check sum is known only at its end, so take may
 * already have had data when an error comes back.
 */
#include "files/ZipReader.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace tarvo {

namespace {

constexpr uint32_t END_SIGNATURE = 0x06054b50, CENTRAL_SIGNATURE = 0x02014b50, LOCAL_SIGNATURE = 0x04034b50;
constexpr size_t END_SIZE = 22, CENTRAL_SIZE = 46, LOCAL_SIZE = 30;
constexpr size_t LONGEST_COMMENT = 0xFFFF;

// Little-endian number of up to 4 bytes: 50 4B gives 0x4B, then 0x4B50. The caller makes sure the
// bytes lie inside b. The unsigned cast keeps bytes from 0x80 up from being sign-extended.
uint32_t le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
  return v;
}

struct Member {
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t packed = 0, size = 0, crc = 0, local = 0;
};

// The central directory's entry for `name`, found from the end record.
std::string findMember(const std::string& zip, const std::string& name, Member& m) {
  if (zip.size() < END_SIZE) return "too short for a zip file";
  // The end record is the last thing in the file, followed only by its comment.
  size_t end = std::string::npos;
  const size_t lowest = zip.size() > END_SIZE + LONGEST_COMMENT ? zip.size() - END_SIZE - LONGEST_COMMENT : 0;
  // Searches backwards, both ends included: for 100 bytes, at runs from 78 down to 0. The test
  // comes before the decrement, so at cannot wrap below 0.
  for (size_t at = zip.size() - END_SIZE + 1; at-- > lowest;) {
    // The comment length must lead exactly to the end of the file, so that a signature that merely
    // occurs inside the comment is passed over.
    if (le(zip, at, 4) == END_SIGNATURE && at + END_SIZE + le(zip, at + 20, 2) == zip.size()) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) return "no end record of a zip file";
  const size_t entries = le(zip, end + 10, 2), dirSize = le(zip, end + 12, 4), dirAt = le(zip, end + 16, 4);
  // Subtracting after the first test avoids a sum that could overflow.
  if (dirAt > end || dirSize > end - dirAt) return "the zip directory lies outside the file";
  size_t at = dirAt;
  for (size_t i = 0; i < entries; ++i) {
    if (at + CENTRAL_SIZE > dirAt + dirSize || le(zip, at, 4) != CENTRAL_SIGNATURE) return "a damaged zip directory";
    const size_t nameLen = le(zip, at + 28, 2), extraLen = le(zip, at + 30, 2), commentLen = le(zip, at + 32, 2);
    const size_t next = at + CENTRAL_SIZE + nameLen + extraLen + commentLen;
    if (next > dirAt + dirSize) return "a damaged zip directory";
    // The name must match exactly, case included; of entries with the same name the first wins.
    if (zip.compare(at + CENTRAL_SIZE, nameLen, name) == 0 && nameLen == name.size()) {
      m.flags = static_cast<uint16_t>(le(zip, at + 8, 2));
      m.method = static_cast<uint16_t>(le(zip, at + 10, 2));
      m.crc = le(zip, at + 16, 4);
      m.packed = le(zip, at + 20, 4);
      m.size = le(zip, at + 24, 4);
      m.local = le(zip, at + 42, 4);
      return "";
    }
    at = next;
  }
  return "no " + name + " in the zip file";
}

}  // namespace

std::string readZipMember(const std::string& zip, const std::string& name, size_t most,
                          const std::function<bool(const char* data, size_t size)>& take) {
  Member m;
  if (std::string why = findMember(zip, name, m); !why.empty()) return why;
  if (m.flags & 1) return name + " is encrypted";
  if (m.method != 0 && m.method != 8) return name + " is packed in a way this reader does not know";
  // Refused by the declared size before anything is unpacked; the loop below then holds the stream
  // to that size.
  if (m.size > most) return name + " is larger than any such member";
  if (m.local > zip.size() || zip.size() - m.local < LOCAL_SIZE || le(zip, m.local, 4) != LOCAL_SIGNATURE)
    return "a damaged zip entry for " + name;
  // The name and extra lengths come from the local header, as its extra field may differ in length
  // from the central directory's.
  const size_t dataAt = m.local + LOCAL_SIZE + le(zip, m.local + 26, 2) + le(zip, m.local + 28, 2);
  if (dataAt > zip.size() || m.packed > zip.size() - dataAt) return "the data of " + name + " lies outside the file";
  const unsigned char* in = reinterpret_cast<const unsigned char*>(zip.data() + dataAt);
  uLong crc = crc32(0L, Z_NULL, 0);
  if (m.method == 0) {
    if (m.packed != m.size) return "a damaged zip entry for " + name;
    crc = crc32(crc, in, m.size);
    if (crc != m.crc) return name + " is damaged (its check sum differs)";
    take(reinterpret_cast<const char*>(in), m.size);
    return "";
  }
  z_stream z{};
  // Negative window bits tell zlib to expect raw deflate data, without a zlib header or trailer,
  // as zip members have it.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return "no memory to inflate " + name;
  z.next_in = const_cast<unsigned char*>(in);
  z.avail_in = m.packed;
  unsigned char out[1 << 16];
  size_t total = 0;
  std::string why;
  for (;;) {
    z.next_out = out;
    z.avail_out = sizeof out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      why = "a damaged packed stream in " + name;
      break;
    }
    const size_t got = sizeof out - z.avail_out;
    total += got;
    // Checked before take sees the piece, so it never gets more than m.size bytes.
    if (total > m.size) {
      why = name + " holds more than its entry says";
      break;
    }
    crc = crc32(crc, out, static_cast<uInt>(got));
    // A false from take ends the reading with no error; the final size and check sum test is then
    // not reached.
    if (got && !take(reinterpret_cast<const char*>(out), got)) break;
    if (rc == Z_STREAM_END) {
      if (total != m.size || crc != m.crc) why = name + " is damaged (its size or check sum differs)";
      break;
    }
    // The last input was used up without giving output or a stream end, so another round could
    // bring nothing.
    if (got == 0 && z.avail_in == 0) {
      why = name + " ends before its packed stream does";
      break;
    }
  }
  inflateEnd(&z);
  return why;
}

}  // namespace tarvo
