#pragma once

#include "htmlviewer.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace Tarquil {

// Where the pictures of HTML output come from.
struct TPictureSources {
    // Picture `number` of the image store (1 = the first added), encoded; empty when there is none.
    std::function<QByteArray(int number)> StorePicture;
    // Fetches `source` into `data`; false when the transfer fails.
    std::function<bool(const QString& source, QByteArray& data)> Download;
};

// The viewer's picture request over `sources`: a source holding "::" names a picture of the image
// store by the digits after it (up to the extension), as in "zib::002.jpg"; any other source is
// downloaded and shown when its extension is ".bmp" or ".jpg" (any letter case) and the data reads
// as that format. Everything else shows no picture; the request never throws.
THtmlViewer::TImageRequest PictureRequest(TPictureSources sources);

} // namespace Tarquil
