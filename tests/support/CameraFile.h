// A file laid out as the camera writes it: header, preview, raw image, camera
// information, properties, then the directory and its pointer. Tests damage
// it; the fuzz seeds start from it.
#pragma once

#include "support/X3FBuilder.h"

namespace tamberlin::test {

struct CameraFile {
    Bytes bytes;
    uint32_t header, preview, raw, camf, prop, directory;
};

inline CameraFile MakeCameraFile(bool withCamf = true)
{
    CameraFile f;
    X3FBuilder b;
    f.header = b.Text("FOVb");
    b.Fill(36, 0);
    f.preview = b.Image(ImageFormatJpeg, Bytes(24, 0xD8));
    f.raw = b.Image(30, Bytes(40, 0x3C));
    f.camf = withCamf ? b.Section('c', 16) : 0;
    f.prop = b.Section('p', 20);
    std::vector<DirectoryEntry> entries = {Entry(f.preview, f.raw - f.preview, "IMAG"),
                                           Entry(f.raw, (withCamf ? f.camf : f.prop) - f.raw, "IMA2")};
    if (withCamf) {
        entries.push_back(Entry(f.camf, f.prop - f.camf, "CAMF"));
    }
    entries.push_back(Entry(f.prop, 24, "PROP"));
    f.directory = b.Directory(entries);
    f.bytes = b.Get();
    return f;
}

} // namespace tamberlin::test
