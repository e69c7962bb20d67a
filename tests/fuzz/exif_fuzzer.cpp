// A photo as the card scan and the import read it: its EXIF data (maker texts, unique id,
// taken time, GPS position and altitude in either byte order), the embedded thumbnail as the
// library keeps and shows it (its JPEG bytes held, decoded reduced at the grids' height when
// it is painted), and the picture itself through the bounded picture reader, as the card
// grid reads it (at the thumbnail height) and as the photo page does (within the screen).

#include "FuzzSupport.h"

#include "ImageExifReader.h"
#include "PictureReader.h"
#include "LibraryThumbnail.h"

using Varnesk::ImageExifReader;
using Varnesk::LibraryThumbnail;
using Varnesk::PictureReader;

namespace VarneskFuzz {

int ExifInput(const uint8_t* data, size_t size)
{
    static const QString path = WorkFolder() + "/photo.jpg";
    if (!WriteFile(path, data, size))
        return 0;

    {
        const ImageExifReader reader(path);
        reader.IsKVPhoto();
        reader.GetUUid();
        reader.GetFootageDateTime();
        // As a photo's media file takes its thumbnail, and as the grid paints it.
        const LibraryThumbnail thumbnail = LibraryThumbnail::FromJpeg(
            reader.GetThumbnailData(), ImageExifReader::KThumbnailHeight, LibraryThumbnail::DecodeReduced);
        if (!thumbnail.IsNull()) {
            const QSize size = thumbnail.GetSize();
            Check(size.height() == ImageExifReader::KThumbnailHeight && size.width() > 0,
                  "a thumbnail of the wrong height");
            const QImage image = thumbnail.GetImage();
            Check(image.isNull() || image.size() == size, "a thumbnail decoded at another size than it claims");
            Check(image.isNull() || PictureReader::IsWithinBound(image.size()), "a thumbnail larger than the reader's bound");
        }
        // A zero denominator gives a value that is no finite number: that is the answer.
        double longitude = 0;
        double latitude = 0;
        reader.GetGPSCoordinates(longitude, latitude);
        double metres = 0;
        reader.GetGPSAltitude(metres);
    }

    const QImage scaled = ImageExifReader::ReadPicture(path, ImageExifReader::KThumbnailHeight);
    Check(scaled.isNull() || scaled.height() <= ImageExifReader::KThumbnailHeight, "a picture scaled too high");
    Check(scaled.isNull() || PictureReader::IsWithinBound(scaled.size()), "a picture larger than the reader's bound");
    // The photo page's picture, no larger than the screen, only from a file that read
    // scaled: the same header and decoder turn both away.
    if (scaled.isNull())
        return 0;
    const QSize screen(1920, 1080);
    const QImage shown = ImageExifReader::ReadPictureWithin(path, screen);
    Check(shown.isNull() || (shown.width() <= screen.width() && shown.height() <= screen.height()),
          "a picture larger than the screen it was read for");
    return 0;
}

} // namespace VarneskFuzz

VARNESK_FUZZ_TARGET(VarneskFuzz::ExifInput)
