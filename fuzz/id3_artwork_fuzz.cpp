// The ID3v2 tag of an MP3 file that someone sent: its header and body.
#include "fuzz_check.h"

#include "domain/id3_artwork.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (file.size() < zuno::id3::kHeaderSize)
        return 0;
    const auto header = zuno::id3::parseHeader(QByteArrayView(file).first(zuno::id3::kHeaderSize));
    if (!header)
        return 0;
    ZUNO_FUZZ_CHECK(header->bodySize >= 1 && header->bodySize <= zuno::id3::kMaxTagBytes);
    // What the file holds of the body, as a short file would give none at all.
    const QByteArray body = file.mid(zuno::id3::kHeaderSize, header->bodySize);
    const auto picture = zuno::id3::pictureInTag(body, *header);
    if (picture) {
        ZUNO_FUZZ_CHECK(!picture->isEmpty() && picture->size() <= zuno::id3::kMaxPictureBytes);
        ZUNO_FUZZ_CHECK(picture->size() <= body.size());
    }
    return 0;
}
