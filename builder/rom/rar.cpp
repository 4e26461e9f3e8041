#include "rom/rar.h"

#include <algorithm>
#include <iterator>

namespace corvane {
namespace {

constexpr uint8_t kRar4[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr uint8_t kRar5[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};

template <size_t N>
bool startsWith(ByteView b, const uint8_t (&magic)[N]) {
  return b.size() >= N && std::equal(std::begin(magic), std::end(magic), b.begin());
}

// A variable-length number of RAR 5: seven bits a byte, low bits first, the
// top bit set on every byte but the last.
std::optional<uint64_t> rar5Number(ByteView head, size_t& at) {
  uint64_t value = 0;
  for (int shift = 0; shift < 64 && at < head.size(); shift += 7) {
    const uint8_t b = head[at++];
    value |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return value;
  }
  return std::nullopt;
}

// Up to `into.size()` bytes of `file` from `at`; fewer only at its end.
std::optional<ByteView> readAt(Reader& file, uint64_t at, MutableByteView into) {
  if (at > static_cast<uint64_t>(file.size()) || file.seek(static_cast<int64_t>(at))) return std::nullopt;
  size_t got = 0;
  while (got < into.size()) {
    Result<size_t> n = file.read(into.subspan(got));
    if (!n) return std::nullopt;
    if (*n == 0) break;
    got += *n;
  }
  return ByteView(into.data(), got);
}

// RAR 4 blocks: CRC-16, type, flags, the block's size; with flag 0x8000 a
// data area follows whose size is the first word after those 7 bytes. A
// file header (type 0x74) or a service header (0x7A) there holds the packed
// size, then the unpacked size, the host, the file's CRC-32, ...; flag 0x0100
// adds the high words of both sizes at byte 32. 0x7B ends the archive.
std::optional<uint32_t> rar4FileCrc(Reader& file, uint64_t ordinal) {
  uint8_t buffer[36];
  uint64_t files = 0;
  for (uint64_t at = sizeof kRar4;;) {
    std::optional<ByteView> h = readAt(file, at, buffer);
    if (!h || h->size() < 7) return std::nullopt;
    const uint8_t type = (*h)[2];
    const uint16_t flags = le16(*h, 3);
    const uint16_t size = le16(*h, 5);
    if (size < 7 || type == 0x7B) return std::nullopt;
    uint64_t data = 0;
    if (flags & 0x8000) {
      if (h->size() < 11) return std::nullopt;
      data = le32(*h, 7);
    }
    if ((type == 0x74 || type == 0x7A) && (flags & 0x0100)) {
      if (h->size() < 36) return std::nullopt;
      data |= static_cast<uint64_t>(le32(*h, 32)) << 32;
    }
    if (type == 0x74 && files++ == ordinal) {
      if (h->size() < 20) return std::nullopt;
      return le32(*h, 16);
    }
    at += size;
    if (data > UINT64_MAX - at) return std::nullopt;
    at += data;
  }
}

// RAR 5 headers: CRC-32, the header's size from its type on, type (2 a
// file, 5 the end), header flags (0x0001 an extra area, 0x0002 a data area,
// each with its size); a file header goes on with its own flags (0x0002 a
// time, 0x0004 a CRC-32), the unpacked size, the attributes, the time when
// flagged (4 bytes), then the CRC-32 when flagged.
std::optional<uint32_t> rar5FileCrc(Reader& file, uint64_t ordinal) {
  uint8_t buffer[128];
  uint64_t files = 0;
  for (uint64_t at = sizeof kRar5;;) {
    std::optional<ByteView> h = readAt(file, at, buffer);
    if (!h) return std::nullopt;
    size_t i = 4;
    const std::optional<uint64_t> size = rar5Number(*h, i);
    if (!size || *size > UINT64_MAX - at - i) return std::nullopt;
    const uint64_t end = at + i + *size;
    const std::optional<uint64_t> type = rar5Number(*h, i);
    const std::optional<uint64_t> headerFlags = rar5Number(*h, i);
    if (!type || !headerFlags || *type == 5) return std::nullopt;
    if ((*headerFlags & 0x0001) && !rar5Number(*h, i)) return std::nullopt;
    std::optional<uint64_t> data = 0;
    if (*headerFlags & 0x0002) data = rar5Number(*h, i);
    if (!data) return std::nullopt;
    if (*type == 2 && files++ == ordinal) {
      const std::optional<uint64_t> fileFlags = rar5Number(*h, i);
      if (!fileFlags || !rar5Number(*h, i) || !rar5Number(*h, i)) return std::nullopt;
      if (*fileFlags & 0x0002) i += 4;
      if (!(*fileFlags & 0x0004) || !inRange(h->size(), i, 4)) return std::nullopt;
      return le32(*h, i);
    }
    if (*data > UINT64_MAX - end) return std::nullopt;
    at = end + *data;
  }
}

}  // namespace

rarFlags rarMainFlags(ByteView head) {
  rarFlags flags;
  if (startsWith(head, kRar4) && head.size() >= sizeof kRar4 + 5) {
    // RAR 4: the marker block, then the main header: CRC-16, type 0x73,
    // flags (0x0001 a volume, 0x0080 encrypted headers).
    if (head[sizeof kRar4 + 2] == 0x73) {
      const uint16_t f = le16(head, sizeof kRar4 + 3);
      flags.volume = (f & 0x0001) != 0;
      flags.encryptedHeaders = (f & 0x0080) != 0;
    }
  } else if (startsWith(head, kRar5) && head.size() > sizeof kRar5 + 4) {
    // RAR 5: the marker, then a header of its own kind: CRC-32, size, type
    // (1 the main header, 4 the encryption header that comes first when
    // the headers are encrypted), header flags (0x0001 an extra area,
    // 0x0002 a data area, each with its size), then the archive's flags
    // (0x0001 a volume).
    size_t at = sizeof kRar5 + 4;
    const std::optional<uint64_t> size = rar5Number(head, at);
    const std::optional<uint64_t> type = rar5Number(head, at);
    const std::optional<uint64_t> headerFlags = rar5Number(head, at);
    if (!size || !type || !headerFlags) return flags;
    if (*type == 4) {
      flags.encryptedHeaders = true;
      return flags;
    }
    if (*type != 1) return flags;
    if ((*headerFlags & 0x0001) && !rar5Number(head, at)) return flags;
    if ((*headerFlags & 0x0002) && !rar5Number(head, at)) return flags;
    const std::optional<uint64_t> archiveFlags = rar5Number(head, at);
    flags.volume = archiveFlags && (*archiveFlags & 0x0001) != 0;
  }
  return flags;
}

std::optional<uint32_t> rarFileCrc(Reader& file, uint64_t ordinal) {
  uint8_t head[sizeof kRar5];
  std::optional<ByteView> h = readAt(file, 0, head);
  if (!h) return std::nullopt;
  if (startsWith(*h, kRar5)) return rar5FileCrc(file, ordinal);
  if (startsWith(*h, kRar4)) return rar4FileCrc(file, ordinal);
  return std::nullopt;
}

}  // namespace corvane
